// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One console per user: a local socket in the user's runtime folder,
// readable and writable by the owner only. A second copy connects, asks the
// first to come to the front, and ends.

#include <QObject>
#include <QString>

class QLocalServer;

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    // The socket's absolute path in the runtime folder.
    static QString SocketPath();

    // True when a running copy answered and was asked to come forward.
    static bool AskRunningCopyToRaise(const QString& path = SocketPath());

    explicit CSingleInstance(QObject* pParent = nullptr);
    ~CSingleInstance() override;

    // Starts answering second copies. Taking the name is atomic: of copies
    // that start at the same moment exactly one succeeds. A socket file that
    // no copy answers is left over from a crash and is replaced, under a
    // lock on the folder so that no other start can take it meanwhile.
    // Anything else at the path (a file, a link, a folder) is no copy: it is
    // left alone and *pError says what is in the way.
    bool Listen(const QString& path = SocketPath(), QString* pError = nullptr);

    // Clients served at a time; more are turned away at once.
    static constexpr int kMaxClients = 8;
    // A client that has not sent its request by then is dropped.
    static constexpr int kClientSilenceMs = 1000;

Q_SIGNALS:
    void RaiseRequested();

private:
    void OnNewConnection();

    QLocalServer* m_pServer;
    QString m_strPath;
    // The socket file this copy made, told apart from one that replaced it.
    unsigned long long m_nInode = 0;
    int m_nClients = 0;
};
