// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/single_instance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kConnectTimeoutMs = 1000;
// Both sides share this text: the second copy sends it and OnNewConnection compares against it.
// The line end closes the request, so "raise" alone still counts as incomplete.
const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");

} // namespace

QString CSingleInstance::SocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Some sessions have no runtime folder; the temporary folder then takes its place, so that
    // both copies still work out the same path.
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).absoluteFilePath(QStringLiteral("TavimoorNMS"));
}

bool CSingleInstance::AskRunningCopyToRaise(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    // The write only fills a buffer. Waiting here pushes it out without an event loop, before the
    // socket goes out of scope.
    socket.write(kRaiseRequest);
    socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

CSingleInstance::CSingleInstance(QObject* pParent) : QObject(pParent), m_pServer(new QLocalServer(this))
{
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pServer, &QLocalServer::newConnection, this, &CSingleInstance::OnNewConnection);
}

CSingleInstance::~CSingleInstance()
{
    m_pServer->close();
    // The file goes only while it is still this copy's socket.
    struct stat info;
    const QByteArray name = QFile::encodeName(m_strPath);
    // The inode tells whether the name still leads to the file made by Listen. If another copy has
    // put its own socket there, the numbers differ and that file stays. A zero m_nInode means this
    // object never took the name.
    if (m_nInode && ::lstat(name.constData(), &info) == 0 && info.st_ino == m_nInode)
        ::unlink(name.constData());
}

bool CSingleInstance::Listen(const QString& path, QString* pError)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // An object that listens already refuses a second call. The length is counted in encoded bytes
    // and must leave room for the closing zero: with the 108-byte sun_path of Linux, 107 bytes fit
    // and 108 are refused.
    if (m_nInode || name.isEmpty() || name.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    // Starts in the same folder take their turns; a crash frees the lock.
    const int nFolderFd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // flock waits until another start has finished its turn. The lock is held from before the
    // first bind until the folder descriptor is closed at the end, so probing, unlinking and
    // binding again happen as one step for every start that takes it.
    if (nFolderFd < 0 || ::flock(nFolderFd, LOCK_EX) != 0) {
        if (nFolderFd >= 0)
            ::close(nFolderFd);
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool bBound = false;
    if (fd >= 0) {
        // Owner only from the moment the file exists.
        const mode_t oldMask = ::umask(0077);
        // The mask belongs to the whole process, so it is put back as soon as the binding is
        // settled.
        bBound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (!bBound && errno == EADDRINUSE) {
            // bind never replaces a name: a file there is a running copy's
            // socket, or a crash's leftover when nobody answers on it.
            struct stat info;
            // lstat does not follow links, so a symbolic link counts as something in the way even
            // when it leads to a socket.
            const bool bSocketFile = ::lstat(name.constData(), &info) == 0 && S_ISSOCK(info.st_mode);
            if (!bSocketFile && pError)
                *pError = QStringLiteral("%1 is in the way of the console's instance socket: it is not a socket. "
                                         "Remove it, then start the console again.")
                              .arg(path);
            QLocalSocket probe;
            probe.connectToServer(path);
            // Only a socket on which the probe gets no connection is unlinked and bound anew. When
            // a copy does answer, bBound stays false and Listen fails; the probe sends no request,
            // so that copy is not raised by it.
            if (bSocketFile && !probe.waitForConnected(kConnectTimeoutMs) && ::unlink(name.constData()) == 0)
                bBound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }
        ::umask(oldMask);
    }
    struct stat bound;
    // The descriptor must be listening already when the Qt server adopts it. The inode is read
    // while the folder is still locked, so it is surely that of the file just bound.
    if (bBound && ::listen(fd, SOMAXCONN) == 0 && ::lstat(name.constData(), &bound) == 0
        && m_pServer->listen(qintptr(fd))) {
        m_strPath = path;
        m_nInode = bound.st_ino;
    } else {
        // Only a name bound by this call is removed; after a failed bind the file belongs to
        // someone else.
        if (bBound)
            ::unlink(name.constData());
        if (fd >= 0)
            ::close(fd);
    }
    ::close(nFolderFd);
    return m_nInode != 0;
}

void CSingleInstance::OnNewConnection()
{
    // One signal may stand for several waiting clients, so the queue is emptied each time.
    while (QLocalSocket* pSocket = m_pServer->nextPendingConnection()) {
        // A client turned away is never counted, and so gets no handler that would lower the
        // count. With eight being served, the ninth is aborted here.
        if (m_nClients >= kMaxClients) {
            pSocket->abort();
            pSocket->deleteLater();
            continue;
        }
        ++m_nClients;
        // The place is freed when the socket object is gone, whichever way its connection ended.
        connect(pSocket, &QObject::destroyed, this, [this] { --m_nClients; });
        connect(pSocket, &QLocalSocket::disconnected, pSocket, &QObject::deleteLater);
        // One that says nothing is not kept.
        QTimer::singleShot(kClientSilenceMs, pSocket, [pSocket] { pSocket->abort(); });
        connect(pSocket, &QLocalSocket::readyRead, this, [this, pSocket] {
            // Anything but the request is ignored; a short read waits for more.
            const QByteArray text = pSocket->peek(kRaiseRequest.size());
            // peek leaves the bytes in place, so a request in pieces adds up: "rai" is a beginning
            // of the request and waits, and the next signal sees the whole "raise\n". "rx" can no
            // longer become it and is aborted.
            if (text == kRaiseRequest) {
                pSocket->read(kRaiseRequest.size());
                Q_EMIT RaiseRequested();
                pSocket->disconnectFromServer();
            } else if (!kRaiseRequest.startsWith(text)) {
                pSocket->abort();
            }
        });
    }
}
