// SPDX-License-Identifier: GPL-3.0-or-later
// The socket base over loopback: receive notifications repeat while bytes
// are left unread, and the read buffer stays bounded.

#include "platform/core/async_socket.h"
#include "platform/core/socket_set.h"
#include "support/event_wait.h"
#include "support/test_peer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A connection whose owner decides what each receive notification does.
class CProbeSocket final : public CAsyncSocket {
public:
    std::function<void(CProbeSocket&)> m_onReceive;
    int m_nNotifications = 0;
    bool m_bClosed = false;
    int m_nCloses = 0;
    int m_nCloseError = -1;

protected:
    void OnReceive(int) override
    {
        ++m_nNotifications;
        if (m_onReceive)
            m_onReceive(*this);
    }
    void OnClose(int nErrorCode) override
    {
        m_bClosed = true;
        ++m_nCloses;
        m_nCloseError = nErrorCode;
    }
};

class CProbeListener final : public CAsyncSocket {
public:
    explicit CProbeListener(CAsyncSocket& target) : m_target(target) {}
    bool m_bAccepted = false;

protected:
    void OnAccept(int) override { m_bAccepted = Accept(m_target); }

private:
    CAsyncSocket& m_target;
};

QByteArray Pattern(int n)
{
    QByteArray bytes(n, '\0');
    for (int k = 0; k < n; ++k)
        bytes[k] = char((k * 131 + k / 256) & 0xFF);
    return bytes;
}

class CAsyncSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_listener.Create(0));
        ASSERT_TRUE(m_listener.Listen(10));
        ASSERT_TRUE(m_peer.Connect(m_listener.LocalPort()));
        ASSERT_TRUE(WaitUntil([this] { return m_listener.m_bAccepted; }));
    }

    CProbeSocket m_connection;
    CProbeListener m_listener{m_connection};
    CTestPeer m_peer;
};

TEST_F(CAsyncSocketTest, BytesLeftUnreadAreNotifiedAgain)
{
    constexpr int kChunk = 18000;
    QByteArray received;
    int nReads = 0;
    m_connection.m_onReceive = [&](CProbeSocket& socket) {
        QByteArray chunk(kChunk, '\0');
        const qint64 n = socket.Receive(chunk.data(), kChunk);
        ASSERT_GE(n, 0);
        received += chunk.left(int(n));
        ++nReads;
    };
    const QByteArray sent = Pattern(50000);
    m_peer.Send(sent);
    ASSERT_TRUE(WaitUntil([&] { return received.size() >= sent.size(); }));
    EXPECT_EQ(received, sent);
    EXPECT_GE(nReads, 3);
}

TEST_F(CAsyncSocketTest, APeerSendingSmallPiecesIsReadInBatchesAndInOrder)
{
    // A byte every millisecond, as a serial port's traffic comes in: after a
    // small read that took everything, the next notification waits for the
    // pace (a pace's bytes are a small part of the buffer).
    constexpr int kPieces = 300;
    const QByteArray sent = Pattern(kPieces);
    QByteArray received;
    QElapsedTimer sinceFirst;
    qint64 nLastMs = 0;
    m_connection.m_onReceive = [&](CProbeSocket& socket) {
        if (!sinceFirst.isValid())
            sinceFirst.start();
        nLastMs = sinceFirst.elapsed();
        char bytes[4 * kPieces];
        const qint64 n = socket.Receive(bytes, sizeof bytes);
        if (n > 0)
            received += QByteArray(bytes, int(n));
    };
    int nSent = 0;
    QTimer pieces;
    pieces.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pieces, &QTimer::timeout, [&] {
        if (nSent < kPieces)
            m_peer.Send(sent.mid(nSent++, 1));
    });
    pieces.start(1);
    ASSERT_TRUE(WaitUntil([&] { return received.size() >= sent.size(); }, 20000));
    EXPECT_EQ(received, sent);
    // The first read and the next come at once (only then is the peer
    // busy), the others at the pace ticks.
    EXPECT_LE(m_connection.m_nNotifications, nLastMs / CSocketSet::kPaceMs + 3);
}

TEST_F(CAsyncSocketTest, APeerThatClosesWhileReadAtThePaceIsReportedClosedAfterItsLastByte)
{
    // Two pieces in quick succession make the connection busy; the close
    // that follows is found at the next pace tick, after every byte.
    QByteArray received;
    m_connection.m_onReceive = [&](CProbeSocket& socket) {
        char bytes[64];
        const qint64 n = socket.Receive(bytes, sizeof bytes);
        if (n > 0)
            received += QByteArray(bytes, int(n));
    };
    m_peer.Send(QByteArray("first"));
    ASSERT_TRUE(WaitUntil([&] { return received == "first"; }));
    m_peer.Send(QByteArray("second"));
    ASSERT_TRUE(WaitUntil([&] { return received == "firstsecond"; }));
    m_peer.Send(QByteArray("last"));
    m_peer.Close();
    ASSERT_TRUE(WaitUntil([&] { return m_connection.m_bClosed; }));
    EXPECT_EQ(received, "firstsecondlast");
}

TEST_F(CAsyncSocketTest, TheReadBufferIsBoundedAndNothingIsLost)
{
    // The owner reads nothing while the peer floods it. No byte is held in
    // the process; the kernel keeps at most the receive buffer the socket
    // asked for, which Linux books at twice the size asked.
    constexpr qint64 kBound = 2 * CAsyncSocket::kReadBufferLimit;
    const QByteArray sent = Pattern(4 * 1024 * 1024);
    m_peer.Send(sent);
    ASSERT_TRUE(WaitUntil([&] { return m_connection.m_nNotifications > 0; }));
    DrainEvents();

    QByteArray received;
    QByteArray chunk(int(4 * CAsyncSocket::kReadBufferLimit), '\0');
    const qint64 first = m_connection.Receive(chunk.data(), chunk.size());
    EXPECT_GT(first, 0);
    EXPECT_LE(first, kBound);
    received += chunk.left(int(first));

    m_connection.m_onReceive = [&](CProbeSocket& socket) {
        const qint64 n = socket.Receive(chunk.data(), chunk.size());
        EXPECT_LE(n, kBound);
        if (n > 0)
            received += chunk.left(int(n));
    };
    ASSERT_TRUE(WaitUntil([&] { return received.size() >= sent.size(); }, 20000));
    EXPECT_EQ(received, sent);
}

TEST_F(CAsyncSocketTest, APeerCloseIsReportedAndReceiveThenFindsNothing)
{
    m_peer.Send(QByteArray("abc"));
    QByteArray received;
    m_connection.m_onReceive = [&](CProbeSocket& socket) {
        char bytes[16];
        const qint64 n = socket.Receive(bytes, sizeof bytes);
        if (n > 0)
            received += QByteArray(bytes, int(n));
    };
    ASSERT_TRUE(WaitUntil([&] { return received == "abc"; }));
    m_peer.Close();
    ASSERT_TRUE(WaitUntil([&] { return m_connection.m_bClosed; }));
    m_connection.Close();
    char byte;
    EXPECT_EQ(m_connection.Receive(&byte, 1), -1);
    EXPECT_EQ(m_connection.Send("x", 1), -1);
}

TEST_F(CAsyncSocketTest, ANotificationPostedForAClosedConnectionIsDropped)
{
    m_connection.m_onReceive = [](CProbeSocket& socket) {
        char byte;
        socket.Receive(&byte, 1); // leaves bytes unread: a notification is posted
        socket.Close();
    };
    m_peer.Send(QByteArray(100, 'x'));
    ASSERT_TRUE(WaitUntil([&] { return m_connection.m_nNotifications > 0; }));
    DrainEvents();
    EXPECT_EQ(m_connection.m_nNotifications, 1);
}

// A raw loopback connection to `port`, for endings a Qt socket cannot make.
int ConnectRaw(quint16 port)
{
    const int h = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (h >= 0 && ::connect(h, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return h;
    if (h >= 0)
        ::close(h);
    return -1;
}

TEST(AsyncSocketEnd, TheEndOfAConnectionIsReportedOnceWithItsReasonAfterItsLastByte)
{
    struct Case {
        const char* szName;
        bool bReset;
        int nError;
    };
    for (const Case& c : {Case{"close", false, 0}, Case{"reset", true, ECONNRESET}}) {
        SCOPED_TRACE(c.szName);
        CProbeSocket connection;
        CProbeListener listener(connection);
        ASSERT_TRUE(listener.Create(0));
        ASSERT_TRUE(listener.Listen(10));
        const int hPeer = ConnectRaw(listener.LocalPort());
        ASSERT_GE(hPeer, 0);
        ASSERT_TRUE(WaitUntil([&] { return listener.m_bAccepted; }));
        QByteArray received;
        qint64 nLast = 1;
        connection.m_onReceive = [&](CProbeSocket& socket) {
            char bytes[4];
            nLast = socket.Receive(bytes, sizeof bytes);
            if (nLast > 0)
                received += QByteArray(bytes, int(nLast));
        };
        ASSERT_EQ(::send(hPeer, "0123456789", 10, MSG_NOSIGNAL), 10);
        if (c.bReset) {
            // The bytes are read before the peer goes.
            ASSERT_TRUE(WaitUntil([&] { return received.size() == 10; }));
            const linger abortive{1, 0};
            ::setsockopt(hPeer, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        ::close(hPeer);
        ASSERT_TRUE(WaitUntil([&] { return connection.m_bClosed; }));
        DrainEvents();
        EXPECT_EQ(received, "0123456789");
        EXPECT_EQ(connection.m_nCloses, 1);
        EXPECT_EQ(connection.m_nCloseError, c.nError);
        EXPECT_EQ(nLast, c.bReset ? -1 : 0);
        char byte;
        EXPECT_EQ(connection.Receive(&byte, 1), 0) << "the end is told once";
        EXPECT_EQ(connection.m_nCloses, 1);
    }
}

// Many peers sending at once: the pass that finds them all ready holds the
// set for a moment, and all they send is still read, what they send after
// the hold too.
TEST(AsyncSocketFlood, AfterAPassOfManyReadySocketsTheSetIsWatchedAgain)
{
    constexpr int kPeers = CSocketSet::kBusyPassSockets + 4;
    std::vector<std::unique_ptr<CProbeSocket>> connections;
    std::vector<QByteArray> received(kPeers);
    for (int k = 0; k < kPeers; ++k) {
        connections.push_back(std::make_unique<CProbeSocket>());
        connections.back()->m_onReceive = [&received, k](CProbeSocket& socket) {
            char bytes[256];
            const qint64 n = socket.Receive(bytes, sizeof bytes);
            if (n > 0)
                received[std::size_t(k)] += QByteArray(bytes, int(n));
        };
    }
    std::vector<int> peers;
    for (int k = 0; k < kPeers; ++k) {
        CProbeListener listener(*connections[std::size_t(k)]);
        ASSERT_TRUE(listener.Create(0));
        ASSERT_TRUE(listener.Listen(1));
        peers.push_back(ConnectRaw(listener.LocalPort()));
        ASSERT_GE(peers.back(), 0);
        ASSERT_TRUE(WaitUntil([&] { return listener.m_bAccepted; }));
    }
    const QByteArray piece = Pattern(100);
    for (const char* szRound : {"first", "after the hold"}) {
        SCOPED_TRACE(szRound);
        // Sent before the loop runs again: one pass finds every socket ready.
        for (const int hPeer : peers)
            ASSERT_EQ(::send(hPeer, piece.constData(), std::size_t(piece.size()), MSG_NOSIGNAL), piece.size());
        const qsizetype nExpected = received[0].size() + piece.size();
        EXPECT_TRUE(WaitUntil([&] {
            return std::all_of(received.begin(), received.end(),
                               [&](const QByteArray& bytes) { return bytes.size() >= nExpected; });
        }));
    }
    for (const QByteArray& bytes : received)
        EXPECT_EQ(bytes, piece + piece);
    for (const int hPeer : peers)
        ::close(hPeer);
}

// Holds the process to the descriptors it has: the next one cannot be made.
class CNoDescriptorLeft {
public:
    CNoDescriptorLeft()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        const int hLowestFree = ::dup(0);
        ::close(hLowestFree);
        rlimit tight = m_saved;
        tight.rlim_cur = rlim_t(hLowestFree);
        ::setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~CNoDescriptorLeft() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

private:
    rlimit m_saved{};
};

TEST(AsyncSocketWatch, ASocketThatCannotBeWatchedSaysSoAndTheNextOneIsWatched)
{
    // No other socket of this thread is open, so listening has to make the
    // thread's socket set, which needs a descriptor.
    CProbeSocket connection;
    CProbeListener listener(connection);
    ASSERT_TRUE(listener.Create(0));
    // What the event loop makes for itself on first use is made before.
    QTimer warmUp;
    warmUp.start(0);
    DrainEvents();
    {
        CNoDescriptorLeft limit;
        EXPECT_FALSE(listener.Listen(10));
    }
    EXPECT_FALSE(listener.IsOpen());
    EXPECT_FALSE(listener.LastErrorText().isEmpty());

    // Descriptors free again: the set is made for the next socket.
    ASSERT_TRUE(listener.Create(0));
    ASSERT_TRUE(listener.Listen(10));
    CTestPeer peer;
    ASSERT_TRUE(peer.Connect(listener.LocalPort()));
    ASSERT_TRUE(WaitUntil([&] { return listener.m_bAccepted; }));
    QByteArray received;
    connection.m_onReceive = [&](CProbeSocket& socket) {
        char bytes[16];
        const qint64 n = socket.Receive(bytes, sizeof bytes);
        if (n > 0)
            received += QByteArray(bytes, int(n));
    };
    peer.Send(QByteArray("watched"));
    EXPECT_TRUE(WaitUntil([&] { return received == "watched"; }));
}

} // namespace
