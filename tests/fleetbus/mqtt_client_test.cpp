// SPDX-License-Identifier: GPL-3.0-or-later
// The MQTT client against a real mosquitto with TLS, logins and the fleet
// ACL: properties both ways, the queue while the broker is away, refused
// logins and publishes, and a broker restart.

#include "support/event_wait.h"
#include "test_broker.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

// Each fixture test gets its own broker and drives real clients through connecting, publishing and
// losing the connection, while the silent-broker test replaces the broker with a bare TCP
// listener. Results arrive later through events, so the tests wait for a condition with a generous
// limit instead of sleeping for a fixed time. A recording client usually plays the receiving side
// and has to be attached before anything is sent to it, since the messages here are not retained.
constexpr int kBrokerWaitMs = 15000;

class CMqttClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // without a broker.
        ASSERT_TRUE(m_broker.Start(error)) << error.toStdString();
    }

    CTestBroker m_broker;
};

TEST_F(CMqttClientTest, PropertiesOfAPublishReachTheSubscriber)
{
    CRecordingClient watcher(m_broker, QStringLiteral("operator"), QStringLiteral("watcher"));
    ASSERT_TRUE(watcher.Attach({"tavimoor/site-a/#"}));
    CMqttClient site(m_broker.ClientConfig(QStringLiteral("site-a"), QStringLiteral("site")));
    QString error;
    ASSERT_TRUE(site.Start(error)) << error.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return site.IsConnected(); }, kBrokerWaitMs));

    MqttPublishOptions options;
    options.nQos = 1;
    options.nExpirySeconds = 30;
    options.responseTopic = "tavimoor/site-a/replies/x";
    // The length is given because the first byte is zero; read as a C string the value would be
    // empty.
    options.correlationData = QByteArray("\x00\x01\xff", 3);
    // The 12 bytes are 7 of JSON, one zero byte and 4 of tail, so a client that stops at the zero
    // would deliver only 7.
    site.Publish("tavimoor/site-a/events", QByteArray("{\"a\":1}\0tail", 12), options);
    ASSERT_TRUE(WaitUntil([&] { return watcher.Last("tavimoor/site-a/events") != nullptr; }, kBrokerWaitMs));
    const MqttMessage& got = *watcher.Last("tavimoor/site-a/events");
    EXPECT_EQ(got.payload, QByteArray("{\"a\":1}\0tail", 12));
    EXPECT_EQ(got.responseTopic, "tavimoor/site-a/replies/x");
    EXPECT_TRUE(got.bHasCorrelation);
    EXPECT_EQ(got.correlationData, QByteArray("\x00\x01\xff", 3));
    // An MQTT 5 broker passes on the expiry less the time it held the message, so anything from 1
    // to 30 is right and exactly 30 cannot be demanded.
    EXPECT_GT(got.nExpirySeconds, 0);
    EXPECT_LE(got.nExpirySeconds, 30);
    EXPECT_FALSE(got.bRetain);
}

TEST_F(CMqttClientTest, MessagesWhileAwayAreQueuedOldestDroppedAndSentInOrderOnConnect)
{
    CRecordingClient watcher(m_broker, QStringLiteral("operator"), QStringLiteral("watcher"));
    ASSERT_TRUE(watcher.Attach({"tavimoor/site-a/events"}));
    MqttClientConfig config = m_broker.ClientConfig(QStringLiteral("site-a"), QStringLiteral("site"));
    // With room for five, the eight messages 0 to 7 push out 0, 1 and 2, leaving 3 to 7 in the
    // queue and a drop count of 3.
    config.nQueueLimit = 5;
    CMqttClient site(config);
    MqttPublishOptions options;
    options.nQos = 1;
    // The client has not been started yet, so Publish returns 0 for a queued message instead of a
    // message id.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(site.Publish("tavimoor/site-a/events", QByteArray::number(i), options), 0);
    EXPECT_EQ(site.QueuedCount(), 5);
    EXPECT_EQ(site.DroppedCount(), 3);

    QString error;
    ASSERT_TRUE(site.Start(error)) << error.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return watcher.On("tavimoor/site-a/events").size() >= 5; }, kBrokerWaitMs));
    std::vector<QByteArray> payloads;
    for (const MqttMessage& message : watcher.On("tavimoor/site-a/events"))
        payloads.push_back(message.payload);
    EXPECT_EQ(payloads, (std::vector<QByteArray>{"3", "4", "5", "6", "7"}));
    EXPECT_EQ(site.QueuedCount(), 0);
    // Sending the queue must not count as dropping, so the number stays at the three lost earlier.
    EXPECT_EQ(site.DroppedCount(), 3);
}

TEST_F(CMqttClientTest, AWrongPasswordIsReportedAndRetriedNotConnected)
{
    MqttClientConfig config = m_broker.ClientConfig(QStringLiteral("site-a"), QStringLiteral("site"));
    config.login.strPassword = QStringLiteral("wrong");
    CMqttClient site(config);
    QStringList failures;
    QObject::connect(&site, &CMqttClient::ConnectFailed, [&](const QString& reason) { failures << reason; });
    QString error;
    // Start succeeds even with a wrong password, because the refusal comes from the broker later
    // and is reported through ConnectFailed.
    ASSERT_TRUE(site.Start(error));
    // Refused more than once: the client keeps trying.
    ASSERT_TRUE(WaitUntil([&] { return failures.size() >= 2; }, kBrokerWaitMs));
    EXPECT_FALSE(site.IsConnected());
    EXPECT_TRUE(failures.front().contains(QStringLiteral("refused"))) << failures.front().toStdString();
    // The reasons may end up in front of a user, so none of them may contain the password that was
    // tried.
    EXPECT_FALSE(failures.join(QLatin1Char(' ')).contains(QStringLiteral("wrong")));
}

TEST(MqttClientSilentBroker, APeerThatNeverAnswersIsGivenUpOnAndTriedAgain)
{
    QTcpServer silent;
    // Port 0 lets the system pick a free one. The listener accepts connections but never reads or
    // writes, so a client gets a TCP connection and then no MQTT answer.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    MqttClientConfig config;
    config.address = {QStringLiteral("127.0.0.1"), silent.serverPort(), false};
    // With a 200 ms timeout and a backoff from 50 ms, two failures take roughly half a second, far
    // less than the wait allows.
    config.nConnectTimeoutMs = 200;
    config.nMinBackoffMs = 50;
    CMqttClient client(config);
    QStringList failures;
    QObject::connect(&client, &CMqttClient::ConnectFailed, [&](const QString& reason) { failures << reason; });
    QString error;
    ASSERT_TRUE(client.Start(error));
    ASSERT_TRUE(WaitUntil([&] { return failures.size() >= 2; }, kBrokerWaitMs));
    EXPECT_TRUE(failures.front().contains(QStringLiteral("did not answer"))) << failures.front().toStdString();
    EXPECT_FALSE(client.IsConnected());
    // Each attempt was a new connection.
    int nAccepted = 0;
    // Accepted sockets pile up in the server until they are fetched, so counting them afterwards
    // gives the number of separate connections made.
    while (silent.hasPendingConnections()) {
        delete silent.nextPendingConnection();
        ++nAccepted;
    }
    EXPECT_GE(nAccepted, 2);
}

TEST_F(CMqttClientTest, TheAclRefusesAPublishWithNotAuthorised)
{
    CRecordingClient operatorClient(m_broker, QStringLiteral("operator"), QStringLiteral("desk"));
    ASSERT_TRUE(operatorClient.Attach({"tavimoor/#"}));
    MqttPublishOptions options;
    options.nQos = 1;
    const int refused = operatorClient.Client().Publish("tavimoor/site-a/devices/00-90-e8-00-00-01/ports/1/reset", {},
                                                        options);
    const int allowed = operatorClient.Client().Publish("tavimoor/site-a/devices/00-90-e8-00-00-01/ports/1/scope/lease",
                                                        "{\"holder\":\"desk\"}", options);
    // A positive return is a message id, which shows that both messages were handed over at once
    // and not queued.
    ASSERT_GT(refused, 0);
    ASSERT_GT(allowed, 0);
    ASSERT_TRUE(WaitUntil([&] { return operatorClient.m_acks.size() >= 2; }, kBrokerWaitMs));
    // MQTT 5 uses reason code 135 for "not authorized". The code is matched to its message by id,
    // so the order in which the two answers arrive does not matter.
    for (const auto& [mid, rc] : operatorClient.m_acks)
        EXPECT_EQ(rc, mid == refused ? 135 : 0) << mid;
}

TEST_F(CMqttClientTest, ABrokerRestartIsSurvivedWithTheSubscriptionsMadeAgain)
{
    CRecordingClient watcher(m_broker, QStringLiteral("operator"), QStringLiteral("watcher"));
    ASSERT_TRUE(watcher.Attach({"tavimoor/site-a/events"}));
    int nDisconnects = 0;
    QObject::connect(&watcher.Client(), &CMqttClient::Disconnected, [&] { ++nDisconnects; });
    CMqttClient site(m_broker.ClientConfig(QStringLiteral("site-a"), QStringLiteral("site")));
    QString error;
    ASSERT_TRUE(site.Start(error));
    ASSERT_TRUE(WaitUntil([&] { return site.IsConnected(); }, kBrokerWaitMs));

    m_broker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !site.IsConnected() && !watcher.Client().IsConnected(); }, kBrokerWaitMs));
    // The outage must be announced once; failed attempts to reconnect while the broker is down
    // must not raise the signal again.
    EXPECT_EQ(nDisconnects, 1);
    ASSERT_TRUE(m_broker.Restart(error)) << error.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return site.IsConnected() && watcher.Client().IsConnected(); }, kBrokerWaitMs));
    // The watcher's subscription is back once a message gets through.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Publishing is repeated because being connected does not mean the subscription is
            // back yet, and a message sent too early never reaches the watcher. Nothing was sent
            // before the restart, so whatever arrives came through the renewed subscription.
            site.Publish("tavimoor/site-a/events", "after");
            DrainEvents();
            return watcher.Last("tavimoor/site-a/events") != nullptr;
        },
        kBrokerWaitMs));
    EXPECT_EQ(watcher.Last("tavimoor/site-a/events")->payload, "after");
}

} // namespace
