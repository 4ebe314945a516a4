// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP server of the collector on loopback, with raw clients: what it
// answers, and how it holds up against clients that send endless headers,
// pipeline scrapes without reading, sit idle or trickle bytes.

#include "metrics_server.h"
#include "support/event_wait.h"
#include "support/test_peer.h"
#include "test_certificates.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Drives a CMetricsServer living in the test process with raw client sockets, plain or TLS, and
// checks status, headers, body and how long connections last. The fixture hands the server a
// made-up fleet through Sample and counts the calls in m_nSamples, so a test can tell whether a
// page was made. The usual order is SetFleet, Start with the limits under test, then Exchange,
// which reads until the server closes. Open returns while the connection is still being made, and
// client sockets move on only while events run, so tests wait with WaitUntil. Its source address
// matters because the server limits connections per address.
std::unique_ptr<QTcpSocket> Open(quint16 port, const QString& from = QStringLiteral("127.0.0.1"))
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(from), 0);
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

// True only when all are connected at the same moment, and at once for an empty list. A single
// socket that is refused or closed again makes it wait the full 20 seconds and return false.
bool WaitConnected(const std::vector<std::unique_ptr<QTcpSocket>>& sockets)
{
    return WaitUntil(
        [&] {
            for (const auto& socket : sockets) {
                if (socket->state() != QAbstractSocket::ConnectedState)
                    return false;
            }
            return true;
        },
        20000);
}

// Everything the server sends until it closes the connection.
QByteArray Exchange(quint16 port, const QByteArray& request)
{
    auto socket = Open(port);
    // Written before the connection stands; the socket keeps the bytes and sends them once it is
    // connected.
    socket->write(request);
    QByteArray received;
    // The result is not looked at: if the server keeps the connection open, the caller gets what
    // has arrived after 10 seconds. Requests should therefore make the server close, or each
    // exchange costs that long.
    WaitUntil(
        [&] {
            received += socket->readAll();
            return socket->state() == QAbstractSocket::UnconnectedState;
        },
        10000);
    return received + socket->readAll();
}

// Takes the three digits after "HTTP/1.1 ", which is 9 characters long. An empty or foreign answer
// gives 0, which the TLS tests use to tell a failed connection from a refused request.
int Status(const QByteArray& response)
{
    return response.startsWith("HTTP/1.") ? response.mid(9, 3).toInt() : 0;
}

// Compares names without regard to case and returns the first match. Splitting at the line feed
// leaves a carriage return on each line, which trimmed() takes off. A missing header and an empty
// one both give an empty result.
QByteArray HeaderValue(const QByteArray& response, const QByteArray& name)
{
    const QByteArray head = response.left(response.indexOf("\r\n\r\n"));
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Empty also when the head never ended, so a cut-off answer is not taken for one with a body.
QByteArray Body(const QByteArray& response)
{
    const qsizetype end = response.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : response.mid(end + 4);
}

class CMetricsServerTest : public ::testing::Test {
protected:
    void Start(HttpLimits limits = {}, const WebConfig& web = {})
    {
        // The callback holds a pointer to this fixture, so the fixture's data must outlive the
        // server.
        m_pServer = std::make_unique<CMetricsServer>([this](FleetSample& fleet) { Sample(fleet); },
                                                     [] { return true; });
        QString error;
        ASSERT_TRUE(m_pServer->Listen(QHostAddress::LocalHost, 0, limits, web, error)) << error.toStdString();
    }
    // nDevices devices with 48 ports each: a page of some megabytes at 256.
    void SetFleet(int nDevices)
    {
        m_infos.clear();
        // The number is cut to 8 bits, so devices differ for up to 256 of them; the one at index
        // 256 would repeat the first.
        for (int i = 0; i < nDevices; ++i)
            m_infos.push_back(MakeDeviceInfo(std::uint8_t(i), "Press", "Plant-A", 48));
        // One set of 48 ports serves the whole fleet: Sample points every device at this array.
        for (PortSample& port : m_ports)
            port = PortSample{true, 2, 123456789, 987654321, 1, 2, 3};
    }
    // The samples point into m_infos and m_ports instead of copying them. Changing the fleet while
    // a page is being made would leave those pointers dangling, which is why the tests call
    // SetFleet before Start.
    void Sample(FleetSample& fleet)
    {
        ++m_nSamples;
        fleet.nSlots = 256;
        fleet.nConnected = int(m_infos.size());
        for (std::size_t i = 0; i < m_infos.size(); ++i) {
            DeviceSample device;
            device.pInfo = &m_infos[i];
            device.bUp = true;
            device.lastSeenMs = 1766080000123 + qint64(i);
            device.pPorts = m_ports.data();
            fleet.devices.push_back(device);
        }
    }
    quint16 Port() const { return m_pServer->Port(); }

    std::vector<DeviceInfo> m_infos;
    std::array<PortSample, 48> m_ports{};
    int m_nSamples = 0;
    // Declared last, so it is destroyed first, while the fleet data its callback uses still
    // exists.
    std::unique_ptr<CMetricsServer> m_pServer;
};

struct AnswerCase {
    const char* szName;
    QByteArray request;
    int nStatus;
    QByteArray header; // "Name: value" the answer must carry; empty: none
    bool bBody;
};

TEST_F(CMetricsServerTest, AnswersGetAndHeadAndRefusesOtherMethods)
{
    SetFleet(2);
    Start();
    // The HTTP/1.0 request needs no Connection header, as closing is the default there, and the
    // query string must not change which path is found. The 405 cases do not ask for a close, so
    // they also show that a refusal ends the connection.
    const AnswerCase cases[] = {
        {"GET metrics", "GET /metrics HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 200, "Vary: Accept-Encoding",
         true},
        {"gzip", "GET /metrics HTTP/1.1\r\nHost: a\r\nAccept-Encoding: gzip\r\nConnection: close\r\n\r\n", 200,
         "Content-Encoding: gzip", true},
        {"HEAD metrics", "HEAD /metrics HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 200, "Vary: Accept-Encoding",
         false},
        {"HTTP/1.0 closes", "GET /healthz HTTP/1.0\r\n\r\n", 200, {}, true},
        {"query string", "GET /healthz?x=1 HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 200, {}, true},
        {"unknown path", "GET /other HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 404, {}, true},
        {"POST with a body", "POST /metrics HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nabcde", 405,
         "Allow: GET, HEAD", true},
        {"DELETE", "DELETE /metrics HTTP/1.1\r\nHost: a\r\n\r\n", 405, "Allow: GET, HEAD", true},
    };
    for (const AnswerCase& c : cases) {
        // Each exchange ends by itself: the server closes as asked or after a refusal.
        const QByteArray response = Exchange(Port(), c.request);
        EXPECT_EQ(Status(response), c.nStatus) << c.szName;
        if (!c.header.isEmpty()) {
            const qsizetype colon = c.header.indexOf(':');
            // Skips the colon and the space after it, so "Allow: GET, HEAD" is compared as "GET,
            // HEAD".
            EXPECT_EQ(HeaderValue(response, c.header.left(colon)), c.header.mid(colon + 2)) << c.szName;
        }
        EXPECT_EQ(!Body(response).isEmpty(), c.bBody) << c.szName;
    }
    const QByteArray head = Exchange(Port(), "HEAD /metrics HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    const QByteArray get = Exchange(Port(), "GET /metrics HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    // A HEAD answer has no body but must announce the length that GET would send.
    EXPECT_EQ(HeaderValue(head, "Content-Length"), QByteArray::number(Body(get).size()));
    EXPECT_TRUE(Body(get).contains("tavimoor_build_info{version=\""));
}

TEST_F(CMetricsServerTest, KeepsTheConnectionForPipelinedRequestsUntilAskedToClose)
{
    Start();
    // All three requests go out in one write, so the second and third wait at the server while the
    // first is answered. Only the last asks for a close, which is what lets Exchange return before
    // its time limit.
    const QByteArray response = Exchange(Port(), "GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n"
                                                 "GET /metrics HTTP/1.1\r\nHost: a\r\n\r\n"
                                                 "GET /healthz HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(response.count("HTTP/1.1 200 OK"), 3);
    // The last answer must be that of the last request, so the order is kept.
    EXPECT_TRUE(response.endsWith("ok\n"));
}

TEST_F(CMetricsServerTest, RequestHeadersAreBoundedTo8KiB)
{
    Start();
    // The rest of the request adds 63 bytes to the filler. 7900 thus makes 7963, just under the
    // 8192 allowed, and 8300 makes 8363, just over it.
    const auto request = [](int nFieldBytes) {
        return "GET /healthz HTTP/1.1\r\nHost: a\r\nX-Fill: " + QByteArray(nFieldBytes, 'a')
               + "\r\nConnection: close\r\n\r\n";
    };
    EXPECT_EQ(Status(Exchange(Port(), request(7900))), 200);
    EXPECT_EQ(Status(Exchange(Port(), request(8300))), 431);
    EXPECT_EQ(Status(Exchange(Port(), request(100000))), 431);
}

// A header that never ends: the server answers 431 and closes after a
// bounded number of bytes instead of keeping all it is sent.
TEST_F(CMetricsServerTest, EndlessHeaderIsCutOff)
{
    Start();
    auto socket = Open(Port());
    ASSERT_TRUE(WaitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
    socket->write("GET /metrics HTTP/1.1\r\nHost: a\r\nX-Endless: ");
    constexpr qint64 kLimit = 4 << 20;
    qint64 sent = 0;
    QByteArray received;
    const QByteArray chunk(16 * 1024, 'a');
    const bool closed = WaitUntil(
        [&] {
            received += socket->readAll();
            if (socket->state() != QAbstractSocket::ConnectedState)
                return true;
            // Writes only while less than 256 KiB wait in the socket, so that sent stays close to
            // what the server's side has really taken. Without this the loop could count up to the
            // limit before the server had a chance to answer.
            if (sent < kLimit && socket->bytesToWrite() < 256 * 1024) {
                socket->write(chunk);
                sent += chunk.size();
            }
            return false;
        },
        30000);
    received += socket->readAll();
    EXPECT_TRUE(closed) << "still open after " << sent << " bytes";
    EXPECT_EQ(Status(received), 431);
    // sent reaches 4 MiB exactly, after 256 chunks, if nobody stops it, so staying below means
    // that the server cut the client off.
    EXPECT_LT(sent, kLimit);
}

// Clients that pipeline three scrapes of a large page each and never read
// share a few buffered pages instead of holding one each.
TEST_F(CMetricsServerTest, PipelinedScrapesThatAreNeverReadShareAFewPages)
{
    SetFleet(256);
    Start();
    const QByteArray three = QByteArray("GET /metrics HTTP/1.1\r\nHost: a\r\n\r\n").repeated(3);
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 60; ++i) {
        clients.push_back(Open(Port(), QStringLiteral("127.0.0.%1").arg(2 + i)));
        // With a full read buffer Qt stops taking data from the system, so the server's sending
        // stalls as it would with a client that never reads.
        clients.back()->setReadBufferSize(1); // reads (almost) nothing
    }
    ASSERT_TRUE(WaitConnected(clients));
    for (const auto& client : clients)
        client->write(three);
    ASSERT_TRUE(WaitUntil([&] { return m_nSamples > 0; }, 20000));
    DrainEvents();
    // 60 clients with three scrapes each make 180 requests, yet at most 6 pages may be held. The
    // count is asked of the class, not of this server object.
    EXPECT_LE(CMetricsServer::BufferedPages(), 6);
    // The server still answers a client that reads.
    const QByteArray response = Exchange(Port(), "GET /metrics HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(Status(response), 200);
    EXPECT_EQ(HeaderValue(response, "Content-Length").toLongLong(), Body(response).size());
    EXPECT_LE(CMetricsServer::BufferedPages(), 6);
}

// Idle connections from one address and from many fill the limits; a new
// client takes the place of the oldest waiting one, and a connection that
// is being answered keeps its place.
TEST_F(CMetricsServerTest, IdleConnectionsGiveWayToNewClients)
{
    SetFleet(64);
    HttpLimits limits;
    limits.nTotal = 48; // 44 for clients, 4 spare
    limits.nPerAddress = 8;
    Start(limits);
    // Has an address that none of the idle clients use, so it cannot be pushed out for reaching
    // the limit of its own address.
    auto answering = Open(Port(), QStringLiteral("127.0.0.200"));
    answering->setReadBufferSize(1);
    ASSERT_TRUE(WaitUntil([&] { return answering->state() == QAbstractSocket::ConnectedState; }));
    answering->write("GET /metrics HTTP/1.1\r\nHost: a\r\n\r\n");
    // Only when the server has sampled the fleet is this request being answered. Opening the idle
    // connections earlier could find it still waiting and let it be closed to make room.
    ASSERT_TRUE(WaitUntil([&] { return m_nSamples == 1; }));

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // 20 from one address exceed the limit of 8 for an address; the 100 after them, each from its
    // own, exceed the total.
    for (int i = 0; i < 20; ++i)
        idle.push_back(Open(Port()));
    for (int i = 0; i < 100; ++i)
        idle.push_back(Open(Port(), QStringLiteral("127.0.1.%1").arg(1 + i)));
    // Only lets the attempts settle. Connections that were closed again are expected here, so the
    // result is not checked and the open ones are counted afterwards.
    WaitUntil(
        [&] {
            return std::all_of(idle.begin(), idle.end(),
                               [](const auto& s) { return s->state() != QAbstractSocket::ConnectingState; });
        },
        20000);
    DrainEvents();
    int nOpen = 0;
    for (const auto& socket : idle)
        nOpen += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    EXPECT_LE(nOpen, 44);
    EXPECT_EQ(Status(Exchange(Port(), "GET /healthz HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")), 200);
    EXPECT_EQ(Status(Exchange(Port(), "GET /metrics HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")), 200);
    EXPECT_EQ(answering->state(), QAbstractSocket::ConnectedState);
}

// Idle and slow-loris connections are closed at the header deadline.
TEST_F(CMetricsServerTest, IdleAndTricklingConnectionsAreClosedAtTheDeadline)
{
    HttpLimits limits;
    limits.headerMs = 400;
    Start(limits);
    auto silent = Open(Port());
    auto trickle = Open(Port());
    ASSERT_TRUE(WaitUntil([&] { return trickle->state() == QAbstractSocket::ConnectedState; }));
    // A full request line but no empty line, so the header stays unfinished however many lines
    // follow.
    trickle->write("GET /metrics HTTP/1.1\r\n");
    int nLines = 0;
    const bool closed = WaitUntil(
        [&] {
            // One more line about every 20 ms, and only once the last has left the socket. If each
            // line renewed the deadline, the connection would outlive the wait; with a fixed 400
            // ms it ends after some 20 lines.
            if (trickle->state() == QAbstractSocket::ConnectedState && trickle->bytesToWrite() == 0 && nLines < 1000) {
                trickle->write("X-A: b\r\n");
                ++nLines;
                PumpEvents(20);
            }
            return silent->state() == QAbstractSocket::UnconnectedState
                   && trickle->state() == QAbstractSocket::UnconnectedState;
        },
        10000);
    EXPECT_TRUE(closed) << "lines sent: " << nLines;
    EXPECT_LT(nLines, 1000);
}

// A login being checked (its connection suspended) when the server ends:
// the connection is closed, nothing is left running.
TEST_F(CMetricsServerTest, EndsWhileALoginIsChecked)
{
    WebConfig web;
    web.users["prometheus"] = TestBcryptHash("right");
    Start({}, web);
    auto client = Open(Port());
    client->write("GET /metrics HTTP/1.1\r\nHost: a\r\nAuthorization: Basic "
                  + QByteArray("prometheus:wrong").toBase64() + "\r\n\r\n");
    // The request must have left the client before the events are drained; otherwise the server
    // could end without having seen a login at all.
    ASSERT_TRUE(
        WaitUntil([&] { return client->bytesToWrite() == 0 && client->state() == QAbstractSocket::ConnectedState; }));
    DrainEvents();
    m_pServer.reset();
    EXPECT_TRUE(WaitUntil([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
    // No page was made, since the fleet is not sampled for a login that has not been accepted.
    EXPECT_EQ(m_nSamples, 0);
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes an authority and certificates anew for each test, in a folder that goes away with it. Web
// builds the matching server settings and TlsExchange is the encrypted counterpart of Exchange.
class CMetricsServerTlsTest : public CMetricsServerTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(MakeTestCertificates(m_dir.path(), m_certs, error)) << error.toStdString();
    }
    WebConfig Web(ClientAuth clientAuth)
    {
        WebConfig web;
        web.bTls = true;
        web.certPem = ReadFile(m_certs.strServerCert);
        web.keyPem = ReadFile(m_certs.strServerKey);
        web.clientAuth = clientAuth;
        // The authority is set for every mode that asks for a certificate, also for those that do
        // not check it.
        if (clientAuth != ClientAuth::None)
            web.clientCaPem = ReadFile(m_certs.strCa);
        // A GnuTLS priority string: the normal set, all protocol versions taken out, then TLS 1.3
        // and 1.2 put back.
        web.tlsPriorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";
        return web;
    }
    // One request over TLS, trusting the test authority; with a client
    // certificate when its files are given. Empty when TLS failed.
    QByteArray TlsExchange(const QByteArray& request, const QString& certFile = {}, const QString& keyFile = {})
    {
        QSslSocket socket;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(QSslCertificate::fromPath(m_certs.strCa));
        if (!certFile.isEmpty()) {
            config.setLocalCertificate(QSslCertificate(ReadFile(certFile)));
            config.setPrivateKey(QSslKey(ReadFile(keyFile), QSsl::Ec));
        }
        socket.setSslConfiguration(config);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), Port());
        // Ends on either outcome, so a failed handshake does not use up the 10 seconds. It then
        // returns an empty answer, which Status reads as 0.
        if (!WaitUntil([&] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; },
                       10000)
            || !socket.isEncrypted())
            return {};
        socket.write(request);
        QByteArray received;
        WaitUntil(
            [&] {
                received += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
        return received + socket.readAll();
    }

    QTemporaryDir m_dir;
    TestCertificates m_certs;
};

// Stops short of the empty line that ends a header, so that a test can add an Authorization line.
// Whoever uses it must append the final line break.
const QByteArray kHealth = "GET /healthz HTTP/1.1\r\nHost: a\r\nConnection: close\r\n";

TEST_F(CMetricsServerTlsTest, LoginIsCheckedAndRemembered)
{
    WebConfig web = Web(ClientAuth::None);
    web.users["prometheus"] = TestBcryptHash("right");
    Start({}, web);
    const QByteArray none = TlsExchange(kHealth + "\r\n");
    EXPECT_EQ(Status(none), 401);
    EXPECT_TRUE(HeaderValue(none, "WWW-Authenticate").startsWith("Basic realm=")) << none.toStdString();
    const QByteArray right = "Authorization: Basic " + QByteArray("prometheus:right").toBase64() + "\r\n\r\n";
    const QByteArray wrong = "Authorization: Basic " + QByteArray("prometheus:wrong").toBase64() + "\r\n\r\n";
    const QByteArray unknown = "Authorization: Basic " + QByteArray("nobody:right").toBase64() + "\r\n\r\n";
    // An unknown user with a valid password gets the same 401 as a known one with a wrong
    // password. The right login is then sent twice, on separate connections, and must pass both
    // times, also after the failures.
    EXPECT_EQ(Status(TlsExchange(kHealth + wrong)), 401);
    EXPECT_EQ(Status(TlsExchange(kHealth + unknown)), 401);
    EXPECT_EQ(Status(TlsExchange(kHealth + right)), 200);
    EXPECT_EQ(Status(TlsExchange("GET /metrics HTTP/1.1\r\nHost: a\r\nConnection: close\r\n" + right)), 200);
    EXPECT_EQ(Status(Exchange(Port(), kHealth + right)), 0) << "no plain HTTP on a TLS server";
}

struct ClientCertCase {
    ClientAuth mode;
    int nWithout;      // status without a client certificate
    int nWithClient;   // with one signed by the trusted authority
    int nWithStranger; // with one signed by another authority
};

TEST_F(CMetricsServerTlsTest, ClientCertificatesAsTheModeAsks)
{
    // Every refusal is expected as a 403 and not as 0, so the handshake succeeds even without a
    // fitting certificate and the decision shows in the HTTP answer. RequireAny accepts the
    // stranger because it asks for a certificate without checking who signed it.
    const ClientCertCase cases[] = {
        {ClientAuth::None, 200, 200, 200},
        {ClientAuth::Request, 200, 200, 200},
        {ClientAuth::RequireAny, 403, 200, 200},
        {ClientAuth::VerifyIfGiven, 200, 200, 403},
        {ClientAuth::RequireAndVerify, 403, 200, 403},
    };
    for (const ClientCertCase& c : cases) {
        Start({}, Web(c.mode));
        const QByteArray request = kHealth + "\r\n";
        EXPECT_EQ(Status(TlsExchange(request)), c.nWithout) << int(c.mode);
        EXPECT_EQ(Status(TlsExchange(request, m_certs.strClientCert, m_certs.strClientKey)), c.nWithClient)
            << int(c.mode);
        EXPECT_EQ(Status(TlsExchange(request, m_certs.strStrangerCert, m_certs.strStrangerKey)), c.nWithStranger)
            << int(c.mode);
        // Ends this server before the next round starts one with another mode, so no two of them
        // run at the same time.
        m_pServer.reset();
    }
}

} // namespace
