// SPDX-License-Identifier: GPL-3.0-or-later
#include "async_socket.h"

#include "platform/core/socket_set.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

CAsyncSocket::CAsyncSocket(QObject* parent) : QObject(parent) {}

void CAsyncSocket::PauseAccepting()
{
    // Made on first need: a console holds hundreds of connection sockets
    // and only one listening socket.
    if (!m_pAcceptBackoff) {
        m_pAcceptBackoff = std::make_unique<QTimer>();
        m_pAcceptBackoff->setSingleShot(true);
        m_pAcceptBackoff->setInterval(kAcceptBackoffMs);
        connect(m_pAcceptBackoff.get(), &QTimer::timeout, this, [this] { ReenableNotifier(); });
    }
    m_pAcceptBackoff->start();
}

CAsyncSocket::~CAsyncSocket()
{
    Close();
}

bool CAsyncSocket::Fail()
{
    m_strLastError = QString::fromLocal8Bit(std::strerror(errno));
    Close();
    return false;
}

bool CAsyncSocket::Create(quint16 port)
{
    Close();
    m_strLastError.clear();
    const int flags = SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC;
    const int one = 1;
    int zero = 0;
    m_hSocket = ::socket(AF_INET6, flags, 0);
    if (m_hSocket >= 0) {
        ::setsockopt(m_hSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(m_hSocket, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        address.sin6_port = htons(port);
        if (::bind(m_hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return true;
        if (errno != EAFNOSUPPORT && errno != EADDRNOTAVAIL)
            return Fail();
        ::close(m_hSocket);
        m_hSocket = -1;
    }
    // A system without IPv6: listen on IPv4 alone.
    m_hSocket = ::socket(AF_INET, flags, 0);
    if (m_hSocket < 0)
        return Fail();
    ::setsockopt(m_hSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (::bind(m_hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Fail();
    return true;
}

bool CAsyncSocket::Listen(int backlog)
{
    if (m_hSocket < 0)
        return false;
    // Accepted connections inherit these from the listening socket, which
    // keeps accepting a burst of connections to one call each.
    const int size = kReadBufferLimit;
    ::setsockopt(m_hSocket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // A peer that dies without a word is noticed within about two minutes.
    const int on = 1, idleSeconds = 60, intervalSeconds = 10, probes = 6;
    ::setsockopt(m_hSocket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(m_hSocket, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
    ::setsockopt(m_hSocket, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
    ::setsockopt(m_hSocket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    if (::listen(m_hSocket, backlog) != 0)
        return Fail();
    m_bListening = true;
    if (!Watch())
        return Fail();
    return true;
}

bool CAsyncSocket::Accept(CAsyncSocket& target)
{
    if (!m_bListening)
        return false;
    const int hSocket = ::accept4(m_hSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (hSocket < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)) {
        // The connection stays pending and would be reported again at once:
        // wait for descriptors to free up instead of spinning on it.
        PauseAccepting();
        return false;
    }
    if (hSocket < 0) {
        // None left: the next pending connection is reported again.
        ReenableNotifier();
        return false;
    }
    if (!target.Attach(hSocket)) {
        // Never read if kept: closed, and accepting waits as for descriptors.
        m_strLastError = target.LastErrorText();
        PauseAccepting();
        return false;
    }
    return true;
}

bool CAsyncSocket::TakeConnection(CAsyncSocket& from)
{
    if (from.m_hSocket < 0 || from.m_bListening || &from == this)
        return false;
    if (from.m_bWatched) {
        CSocketSet::Leave(from.m_hSocket);
        from.m_bWatched = false;
    }
    const int hSocket = std::exchange(from.m_hSocket, -1);
    from.m_baSendQueue.clear();
    from.m_strPeer.clear();
    Close();
    m_hSocket = hSocket;
    m_bCloseReported = std::exchange(from.m_bCloseReported, false);
    return Watch() || Fail();
}

bool CAsyncSocket::Attach(int hSocket)
{
    Close();
    m_hSocket = hSocket;
    return Watch() || Fail();
}

bool CAsyncSocket::Watch()
{
    // Only `this` is captured: the set copies the callback for every report,
    // and one that small is copied without an allocation.
    m_bWatched = CSocketSet::Join(m_hSocket, [this] { m_bListening ? OnAcceptable() : OnReadable(); });
    return m_bWatched;
}

void CAsyncSocket::SetNotifying(bool bOn)
{
    if (m_bWatched)
        CSocketSet::SetWatching(m_hSocket, bOn);
}

void CAsyncSocket::ReenableNotifier()
{
    SetNotifying(true);
}

void CAsyncSocket::OnAcceptable()
{
    // Quiet until the owner has taken the connection.
    SetNotifying(false);
    OnAccept(0);
}

void CAsyncSocket::OnReadable()
{
    // Bytes, the peer's close or a failure: the owner's Receive finds out
    // which, without a probe of its own.
    SetNotifying(false);
    OnReceive(0);
}

qint64 CAsyncSocket::Receive(void* buffer, qint64 maxLength)
{
    if (m_hSocket < 0 || m_bListening || maxLength <= 0)
        return -1;
    if (m_bCloseReported)
        return 0;
    ssize_t n;
    do
        n = ::recv(m_hSocket, buffer, std::size_t(maxLength), MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    const bool bNothingWaiting = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    if (n == 0 || (n < 0 && !bNothingWaiting)) {
        ReportClose(n < 0 ? errno : 0);
        return n < 0 ? -1 : 0;
    }
    // Whatever is left, or the close behind it, is reported again: at once
    // after a large read, else at the pace of the socket set, so that a
    // device sending in small pieces is read in batches while a flood is
    // read as fast as it comes.
    if (n > 0 && n < maxLength / kPacedReadDivisor && m_bWatched)
        CSocketSet::SetWatchingPaced(m_hSocket);
    else
        ReenableNotifier();
    return n > 0 ? n : 0;
}

void CAsyncSocket::ProbeForClose()
{
    if (m_hSocket < 0 || m_bListening || m_bCloseReported)
        return;
    char probe;
    const ssize_t n = ::recv(m_hSocket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0)
        return; // bytes first: the owner's next Receive takes them
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        ReenableNotifier();
        return;
    }
    ReportClose(n < 0 ? errno : 0);
}

void CAsyncSocket::ReportClose(int nError)
{
    // The peer closed (or the connection failed) and every byte was read:
    // reported once, and the socket stays quiet after it.
    if (m_bWatched)
        CSocketSet::SetWatching(m_hSocket, false);
    m_bCloseReported = true;
    OnClose(nError);
}

qint64 CAsyncSocket::Send(const void* data, qint64 length)
{
    if (m_hSocket < 0 || m_bListening || length < 0)
        return -1;
    const char* bytes = static_cast<const char*>(data);
    qint64 sent = 0;
    if (m_baSendQueue.isEmpty()) {
        ssize_t n;
        do
            n = ::send(m_hSocket, bytes, std::size_t(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        sent = n > 0 ? n : 0;
    }
    if (sent == length)
        return length;
    if (m_baSendQueue.size() + (length - sent) > kSendQueueLimit)
        return -1;
    const bool bWasEmpty = m_baSendQueue.isEmpty();
    m_baSendQueue.append(bytes + sent, length - sent);
    if (bWasEmpty && m_bWatched)
        CSocketSet::SetWriteWatch(m_hSocket, [this] { OnWritable(); });
    return length;
}

void CAsyncSocket::OnWritable()
{
    ssize_t n;
    do
        n = ::send(m_hSocket, m_baSendQueue.constData(), std::size_t(m_baSendQueue.size()),
                   MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n > 0)
        m_baSendQueue.remove(0, n);
    else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        m_baSendQueue.clear(); // the connection failed; its close is reported by the read side
    if (m_baSendQueue.isEmpty())
        CSocketSet::SetWriteWatch(m_hSocket, nullptr);
}

void CAsyncSocket::Close()
{
    if (m_bWatched) {
        // Safe inside the set's own notification: it skips what is gone.
        CSocketSet::Leave(m_hSocket);
        m_bWatched = false;
    }
    m_baSendQueue.clear();
    m_strPeer.clear();
    m_bCloseReported = false;
    if (m_pAcceptBackoff)
        m_pAcceptBackoff->stop();
    if (m_hSocket >= 0) {
        ::close(m_hSocket);
        m_hSocket = -1;
    }
    m_bListening = false;
}

QHostAddress CAsyncSocket::PeerAddress() const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (m_hSocket < 0 || ::getpeername(m_hSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    // An IPv4 peer on the dual-stack socket is taken as plain IPv4.
    const QHostAddress host(reinterpret_cast<const sockaddr*>(&address));
    bool bIsV4 = false;
    const quint32 v4 = host.toIPv4Address(&bIsV4);
    return bIsV4 ? QHostAddress(v4) : host;
}

QString CAsyncSocket::PeerAddressText() const
{
    // A connection's peer does not change: asked once per connection (the
    // text goes with the connection).
    if (!m_strPeer.isEmpty())
        return m_strPeer;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (m_hSocket < 0 || ::getpeername(m_hSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    const QHostAddress host = PeerAddress();
    const bool bIsV4 = host.protocol() == QAbstractSocket::IPv4Protocol;
    const quint16 port = address.ss_family == AF_INET6
                             ? ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port)
                             : ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    const QString text = host.toString();
    m_strPeer = (bIsV4 ? text : QLatin1Char('[') + text + QLatin1Char(']')) + QLatin1Char(':') + QString::number(port);
    return m_strPeer;
}

quint16 CAsyncSocket::LocalPort() const
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (m_hSocket < 0 || ::getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}
