#include "async_socket.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

CAsyncSocket::CAsyncSocket(QObject* parent) : QObject(parent) {}

CAsyncSocket::~CAsyncSocket()
{
    Close();
}

bool CAsyncSocket::Create(quint16 port)
{
    Close();
    m_pServer = new QTcpServer(this);
    m_wPort = port;
    m_strLastError.clear();
    return true;
}

bool CAsyncSocket::Listen(int backlog)
{
    if (!m_pServer)
        return false;
    m_pServer->setListenBacklogSize(backlog);
    if (!m_pServer->listen(QHostAddress::Any, m_wPort)) {
        m_strLastError = m_pServer->errorString();
        return false;
    }
    connect(m_pServer, &QTcpServer::newConnection, this, [this] { OnAccept(0); });
    return true;
}

bool CAsyncSocket::Accept(CAsyncSocket& target)
{
    if (!m_pServer || !m_pServer->hasPendingConnections())
        return false;
    QTcpSocket* socket = m_pServer->nextPendingConnection();
    if (!socket)
        return false;
    target.Attach(socket);
    return true;
}

void CAsyncSocket::Attach(QTcpSocket* socket)
{
    Close();
    ++m_dwGeneration;
    m_pSocket = socket;
    socket->setParent(this);
    socket->setReadBufferSize(kReadBufferLimit);
    connect(socket, &QTcpSocket::readyRead, this, [this] { OnReceive(0); });
    connect(socket, &QTcpSocket::disconnected, this, [this] { OnClose(0); });
    // Bytes may have arrived between the accept and the connect above.
    if (socket->bytesAvailable() > 0)
        PostReceiveNotification();
}

qint64 CAsyncSocket::Receive(void* buffer, qint64 maxLength)
{
    if (!m_pSocket)
        return -1;
    const qint64 n = m_pSocket->read(static_cast<char*>(buffer), maxLength);
    // Qt signals readyRead only for new bytes; like Windows Sockets, ask the
    // owner again while some are left unread.
    if (m_pSocket->bytesAvailable() > 0)
        PostReceiveNotification();
    return n;
}

void CAsyncSocket::PostReceiveNotification()
{
    const quint32 generation = m_dwGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (m_pSocket && generation == m_dwGeneration && m_pSocket->bytesAvailable() > 0)
                OnReceive(0);
        },
        Qt::QueuedConnection);
}

qint64 CAsyncSocket::Send(const void* data, qint64 length)
{
    if (!m_pSocket || m_pSocket->state() != QAbstractSocket::ConnectedState)
        return -1;
    return m_pSocket->write(static_cast<const char*>(data), length);
}

void CAsyncSocket::Close()
{
    if (m_pSocket) {
        QTcpSocket* socket = m_pSocket;
        m_pSocket = nullptr;
        ++m_dwGeneration;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (m_pServer) {
        QTcpServer* server = m_pServer;
        m_pServer = nullptr;
        server->disconnect(this);
        server->close();
        server->deleteLater();
    }
}

bool CAsyncSocket::IsOpen() const
{
    return m_pSocket != nullptr || (m_pServer && m_pServer->isListening());
}

quint16 CAsyncSocket::LocalPort() const
{
    if (m_pServer)
        return m_pServer->serverPort();
    return m_pSocket ? m_pSocket->localPort() : 0;
}
