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

    // Starts answering second copies. A socket file that no copy answers
    // is left over from a crash and is replaced.
    bool Listen(const QString& path = SocketPath());

Q_SIGNALS:
    void RaiseRequested();

private:
    void OnNewConnection();

    QLocalServer* m_pServer;
};
