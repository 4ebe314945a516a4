// SPDX-License-Identifier: GPL-3.0-or-later
// The collector program on a real mosquitto with TLS, logins and the fleet
// ACL, its devices played by the simulator: retained state for a late
// subscriber, the last will, resets by role, DataScope leases and a broker
// restart.

#include "collector_process.h"
#include "devlink/device_text.h"
#include "fleetbus/fleet_fixture.h"
#include "fleetbus/topic_scheme.h"
#include "sim_fleet.h"
#include "support/event_wait.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Starts the real collector program against a test broker and checks what other MQTT clients see
// of it. Simulated devices connect to the collector, which publishes their state under the site's
// topics; recording clients with the admin, operator or site login subscribe there and send resets
// and scope leases back. Processes and network are asynchronous, so the tests poll with WaitUntil
// up to this limit and do not expect a result at once. Most tests first wait until the whole fleet
// is visible, so that later changes can be told from the start-up traffic.
constexpr int kWaitMs = 20000;
const TopicRoot kRoot{QStringLiteral("tavimoor"), QStringLiteral("site-a")};

// A message that has not arrived, an empty payload and invalid JSON all give an empty object. The
// polling conditions can therefore read a field before the first message is there and simply find
// it missing.
QJsonObject Json(const MqttMessage* message)
{
    return message ? QJsonDocument::fromJson(message->payload).object() : QJsonObject();
}

class CCollectorBrokerTest : public CFleetFixture {
protected:
    QByteArray Mac(int i) { return Key(i).macText; }

    // Every device of the fleet and both its ports have been published.
    bool ShowsFleet(const CRecordingClient& watcher)
    {
        // The devices must have been started before this is called. A device counts only when its
        // message says connected, so one that is published as disconnected keeps the caller
        // waiting. For the ports it is enough that a message has arrived.
        for (int i = 0; i < m_pDevices->Count(); ++i) {
            if (!Json(watcher.Last(DeviceTopic(kRoot, Mac(i)))).value(QStringLiteral("connected")).toBool()
                || !watcher.Last(PortTopic(kRoot, Mac(i), 1)) || !watcher.Last(PortTopic(kRoot, Mac(i), 2)))
                return false;
        }
        return true;
    }

    int Publish(CRecordingClient& client, const QByteArray& topic, const QByteArray& payload,
                MqttPublishOptions options = {})
    {
        // Quality of service 1 makes the broker acknowledge the message, and that acknowledgement
        // is what the tests read in m_acks. The options are a copy, so the caller's own stay
        // unchanged. The returned number identifies the message in its acknowledgement.
        options.nQos = 1;
        return client.Client().Publish(topic, payload, options);
    }
};

TEST_F(CCollectorBrokerTest, DevicesStayRetainedForAClientThatAttachesLater)
{
    StartCollector();
    StartDevices(2);
    // This client shows when the collector has published everything. Only then does the late
    // client attach, so what that one gets first comes from the broker's retained messages.
    CRecordingClient early(m_broker, QStringLiteral("admin"), QStringLiteral("early"));
    ASSERT_TRUE(early.Attach({"tavimoor/site-a/#"}));
    ASSERT_TRUE(WaitUntil([&] { return ShowsFleet(early); }, kWaitMs));

    CRecordingClient late(m_broker, QStringLiteral("operator"), QStringLiteral("late"));
    ASSERT_TRUE(late.Attach({"tavimoor/+/status", "tavimoor/+/devices/#"}));
    ASSERT_TRUE(WaitUntil([&] { return ShowsFleet(late); }, kWaitMs));
    const MqttMessage* status = late.Last(StatusTopic(kRoot));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->bRetain);
    EXPECT_EQ(Json(status).value(QStringLiteral("state")).toString(), QStringLiteral("online"));
    EXPECT_EQ(Json(status).value(QStringLiteral("slots")).toInt(), 256);
    for (int i = 0; i < m_pDevices->Count(); ++i) {
        // The first message on the topic is the one to look at: a broker sets the retain flag on
        // what it sends for a new subscription, while later live updates normally arrive without
        // it.
        const std::vector<MqttMessage> messages = late.On(DeviceTopic(kRoot, Mac(i)));
        ASSERT_FALSE(messages.empty());
        const MqttMessage* device = &messages.front();
        EXPECT_TRUE(device->bRetain);
        const QJsonObject object = Json(device);
        // The expected name is taken from the simulator's fixed-width field through the same text
        // conversion, so padding and special characters do not matter to the comparison.
        EXPECT_EQ(object.value(QStringLiteral("name")).toString(),
                  DisplayText(FieldBytes(m_pDevices->Device(i).Config().info.name, kNameWidth)));
        EXPECT_EQ(object.value(QStringLiteral("mac")).toString(), QString::fromLatin1(Mac(i)));
        EXPECT_EQ(object.value(QStringLiteral("ports")).toInt(), 2);
        EXPECT_TRUE(late.On(PortTopic(kRoot, Mac(i), 1)).front().bRetain);
    }
    // The metrics page tells the link's state.
    const HttpReply metrics = HttpGet(m_collector.MetricsPort(), "/metrics");
    EXPECT_EQ(SampleValue(metrics.body, "tavimoor_mqtt_connected"), 1);
    EXPECT_EQ(SampleValue(metrics.body, "tavimoor_mqtt_dropped_messages_total"), 0);
}

TEST_F(CCollectorBrokerTest, AKilledCollectorIsOfflineThroughItsLastWillAStoppedOneSaysSoItself)
{
    // A killed process sends no disconnect, so the broker publishes the last will it holds for
    // that client. An orderly disconnect discards the will, so in the second pass the offline
    // state has to come from the collector itself.
    for (const bool bKill : {true, false}) {
        CCollectorProcess collector;
        StartCollector(collector);
        CRecordingClient watcher(m_broker, QStringLiteral("operator"), QStringLiteral("watcher"));
        ASSERT_TRUE(watcher.Attach({"tavimoor/site-a/status"}));
        // Waiting for online first matters in the second pass: the first one leaves a retained
        // offline status, which would otherwise satisfy the check below before the collector had
        // been stopped.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return Json(watcher.Last(StatusTopic(kRoot))).value(QStringLiteral("state"))
                       == QStringLiteral("online");
            },
            kWaitMs));
        if (bKill)
            collector.Process().kill();
        else
            StopProcess(collector.Process());
        ASSERT_TRUE(WaitUntil(
            [&] {
                return Json(watcher.Last(StatusTopic(kRoot))).value(QStringLiteral("state"))
                       == QStringLiteral("offline");
            },
            kWaitMs))
            << (bKill ? "SIGKILL" : "SIGTERM");
        // The broker can report offline before QProcess has noticed the exit, and the exit status
        // means something only once the process is no longer running.
        ASSERT_TRUE(WaitUntil([&] { return collector.Process().state() == QProcess::NotRunning; }, kWaitMs));
        EXPECT_EQ(collector.Process().exitStatus(), bKill ? QProcess::CrashExit : QProcess::NormalExit);
    }
}

TEST_F(CCollectorBrokerTest, AnOperatorsResetIsRefusedByTheBrokerAnAdministratorsIsCarriedOut)
{
    StartCollector();
    StartDevices(1);
    CRecordingClient admin(m_broker, QStringLiteral("admin"), QStringLiteral("admin-desk"));
    ASSERT_TRUE(admin.Attach({"tavimoor/site-a/#"}));
    CRecordingClient operatorClient(m_broker, QStringLiteral("operator"), QStringLiteral("operator-desk"));
    ASSERT_TRUE(operatorClient.Attach({"tavimoor/site-a/replies/#"}));
    ASSERT_TRUE(WaitUntil([&] { return ShowsFleet(admin); }, kWaitMs));
    const CSimDevice& device = m_pDevices->Device(0);

    // The response topic tells the collector where to answer, and the correlation data comes back
    // in the answer so that it can be matched to its request.
    MqttPublishOptions request;
    request.responseTopic = "tavimoor/site-a/replies/operator-desk";
    request.correlationData = "op-1";
    const int refused = Publish(operatorClient, ResetTopic(kRoot, Mac(0), 1), {}, request);
    ASSERT_TRUE(WaitUntil([&] { return !operatorClient.m_acks.empty(); }, kWaitMs));
    // 135 is the MQTT 5 reason code for "not authorized". Waiting for this acknowledgement also
    // settles the operator's request before the administrator sends any.
    EXPECT_EQ(operatorClient.m_acks.front(), std::make_pair(refused, 135));

    // A port that is counting, and its count before the reset.
    const auto txBytes = [&](int nPort) {
        return Json(admin.Last(PortTopic(kRoot, Mac(0), nPort)))
            .value(QStringLiteral("counters"))
            .toObject()
            .value(QStringLiteral("tx_bytes"))
            .toInteger();
    };
    // Takes whichever port first passes 1000 bytes sent. With a count that high, the fall after
    // the reset can be seen even though the port goes on counting.
    int nBusy = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            nBusy = txBytes(1) > 1000 ? 1 : txBytes(2) > 1000 ? 2 : 0;
            return nBusy != 0;
        },
        kWaitMs));
    const qint64 before = txBytes(nBusy);

    const QByteArray replies = "tavimoor/site-a/replies/admin-desk";
    // One request that works and two that are refused: the simulated device has ports 1 and 2 but
    // no port 9, and the last address belongs to no device of the fleet.
    const struct {
        QByteArray topic;
        QByteArray correlation;
        const char* result;
        const char* reason;
    } cases[] = {
        {ResetTopic(kRoot, Mac(0), nBusy), "ad-1", "done", ""},
        {ResetTopic(kRoot, Mac(0), 9), "ad-2", "refused", "no such port"},
        {ResetTopic(kRoot, "02-00-00-00-00-99", 1), "ad-3", "refused", "unknown device"},
    };
    for (const auto& row : cases) {
        request.responseTopic = replies;
        request.correlationData = row.correlation;
        Publish(admin, row.topic, {}, request);
        ASSERT_TRUE(WaitUntil(
            [&] {
                // All three answers arrive on the same topic, so only the correlation data shows
                // that this one belongs to the current row and not to the one before.
                const MqttMessage* reply = admin.Last(replies);
                return reply && reply->correlationData == row.correlation;
            },
            kWaitMs))
            << row.correlation.toStdString();
        const QJsonObject reply = Json(admin.Last(replies));
        EXPECT_EQ(reply.value(QStringLiteral("result")).toString(), QLatin1String(row.result));
        EXPECT_EQ(reply.value(QStringLiteral("reason")).toString(), QLatin1String(row.reason));
    }
    // The port's counters start again from the device's own: a reset, not a wrap.
    ASSERT_TRUE(WaitUntil([&] { return txBytes(nBusy) < before; }, kWaitMs)) << before;
    // The simulator was told once: the administrator's reset, not the operator's.
    EXPECT_EQ(device.Stats().nCounterResets, 1);
    // Other events may come before or after it, so the whole list is searched for the one that
    // reports the reset.
    bool bEvent = false;
    for (const MqttMessage& event : admin.On(EventsTopic(kRoot)))
        bEvent |= Json(&event).value(QStringLiteral("kind")) == QStringLiteral("reset_done");
    EXPECT_TRUE(bEvent);
    // The operator got no reply: the broker never passed the request on.
    EXPECT_TRUE(operatorClient.On("tavimoor/site-a/replies/operator-desk").empty());
}

TEST_F(CCollectorBrokerTest, DevicesAnEarlierRunLeftRetainedAreEmptied)
{
    const QByteArray stale = DeviceTopic(kRoot, "02-00-00-00-00-77");
    const QByteArray stalePort = PortTopic(kRoot, "02-00-00-00-00-77", 3);
    {
        // Plays an earlier run with the site's own login. The block ends this client before the
        // collector starts, and the wait for both acknowledgements makes sure the broker has taken
        // the messages by then.
        CRecordingClient earlier(m_broker, QStringLiteral("site-a"), QStringLiteral("earlier-run"));
        ASSERT_TRUE(earlier.Attach({}));
        MqttPublishOptions retained;
        retained.bRetain = true;
        Publish(earlier, stale, "{\"connected\":true}", retained);
        Publish(earlier, stalePort, "{\"port\":3}", retained);
        ASSERT_TRUE(WaitUntil([&] { return earlier.m_acks.size() == 2; }, kWaitMs));
    }
    // Attached first, the watcher sees the stale messages and then their end.
    CRecordingClient watcher(m_broker, QStringLiteral("operator"), QStringLiteral("watcher"));
    ASSERT_TRUE(watcher.Attach({"tavimoor/site-a/devices/#"}));
    ASSERT_TRUE(WaitUntil([&] { return watcher.Last(stale) && watcher.Last(stalePort); }, kWaitMs));
    StartCollector();
    StartDevices(1);
    ASSERT_TRUE(WaitUntil([&] { return ShowsFleet(watcher); }, kWaitMs));
    // An empty retained message makes the broker forget the topic. A client that is already
    // subscribed still receives the empty payload, but one that attached later would get nothing
    // and could not tell this from a topic that never existed.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const MqttMessage* device = watcher.Last(stale);
            const MqttMessage* port = watcher.Last(stalePort);
            return device && device->payload.isEmpty() && port && port->payload.isEmpty();
        },
        kWaitMs));
    // The collector's own devices stay.
    EXPECT_FALSE(watcher.Last(DeviceTopic(kRoot, Mac(0)))->payload.isEmpty());
}

TEST_F(CCollectorBrokerTest, LoginProblemsAreToldWithoutThePassword)
{
    // A password file others may read stops the start.
    const QString open = m_broker.WritePasswordFile(QStringLiteral("site-a"));
    ASSERT_TRUE(QFile::setPermissions(open, QFile::permissions(open) | QFileDevice::ReadOther));
    const QString url = QStringLiteral("mqtts://127.0.0.1:%1").arg(m_broker.Port());
    // A separate process is used because this start is meant to fail. Port 0 lets the system pick
    // free ports, so the refusal cannot come from a port already in use.
    QProcess refused;
    refused.start(CollectorProgram(),
                  {QStringLiteral("--device-port"), QStringLiteral("0"), QStringLiteral("--metrics-listen"),
                   QStringLiteral("127.0.0.1:0"), QStringLiteral("--mqtt"), url, QStringLiteral("--mqtt-id"),
                   QStringLiteral("site-a"), QStringLiteral("--mqtt-password-file"), open});
    ASSERT_TRUE(refused.waitForFinished(15000));
    EXPECT_EQ(refused.exitCode(), 1);
    const QByteArray refusal = refused.readAllStandardError();
    // The message has to tell the user the remedy, and the next check makes sure that it does not
    // quote the password from the file.
    EXPECT_TRUE(refusal.contains("chmod 600")) << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(CTestBroker::Password(QStringLiteral("site-a")).toUtf8()));

    // A wrong password: the collector serves its devices and keeps trying.
    const QString wrong = m_broker.Dir() + QStringLiteral("/wrong.login");
    QFile file(wrong);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("site-a:not-the-password\n");
    file.close();
    // The file is limited to its owner so that it passes the permission check above and the
    // collector gets as far as the broker, which then rejects the login.
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(m_collector.Start({QStringLiteral("--mqtt"), url, QStringLiteral("--mqtt-id"), QStringLiteral("site-a"),
                                   QStringLiteral("--mqtt-password-file"), wrong, QStringLiteral("--mqtt-ca"),
                                   m_broker.CaFile()}));
    ASSERT_TRUE(WaitUntil([&] { return m_collector.ErrorOutput().contains("cannot connect to the broker"); }, kWaitMs));
    EXPECT_FALSE(m_collector.ErrorOutput().contains("not-the-password"));
    // That the metrics page answers at all shows the collector still running after the failed
    // login, and the 0 shows that it does not claim a connection.
    EXPECT_EQ(SampleValue(HttpGet(m_collector.MetricsPort(), "/metrics").body, "tavimoor_mqtt_connected"), 0);
}

TEST_F(CCollectorBrokerTest, ACollectorLogsInWithAClientCertificate)
{
    CRecordingClient watcher(m_broker, QStringLiteral("operator"), QStringLiteral("watcher"));
    ASSERT_TRUE(watcher.Attach({"tavimoor/site-b/status"}));
    // No password file is given: the certificate and key take its place, on the broker's separate
    // port for certificate logins. The online status under site-b shows that this login may
    // publish for that site.
    ASSERT_TRUE(m_collector.Start(
        {QStringLiteral("--mqtt"), QStringLiteral("mqtts://127.0.0.1:%1").arg(m_broker.CertificatePort()),
         QStringLiteral("--mqtt-id"), QStringLiteral("site-b"), QStringLiteral("--mqtt-ca"), m_broker.CaFile(),
         QStringLiteral("--mqtt-cert"), m_broker.ClientCertFile(QStringLiteral("site-b")), QStringLiteral("--mqtt-key"),
         m_broker.ClientKeyFile(QStringLiteral("site-b"))}))
        << m_collector.ErrorOutput().toStdString();
    const QByteArray status = "tavimoor/site-b/status";
    ASSERT_TRUE(WaitUntil(
        [&] { return Json(watcher.Last(status)).value(QStringLiteral("state")) == QStringLiteral("online"); }, kWaitMs))
        << m_collector.ErrorOutput().toStdString();
}

TEST_F(CCollectorBrokerTest, ALeaseKeepsTheScopeRunningAndItsRecordsComeInOrderItsEndStopsThePort)
{
    StartCollector();
    StartDevices(1);
    CRecordingClient desk(m_broker, QStringLiteral("operator"), QStringLiteral("desk"));
    const QByteArray records = ScopeRecordsTopic(kRoot, Mac(0), 2);
    ASSERT_TRUE(desk.Attach({"tavimoor/site-a/#"}));
    ASSERT_TRUE(WaitUntil([&] { return ShowsFleet(desk); }, kWaitMs));
    const CSimDevice& device = m_pDevices->Device(0);
    // Port 0 means that no scope is running. Without this starting point, the wait for port 2
    // would not prove that the lease started it.
    EXPECT_EQ(device.ScopePort(), 0);

    for (const bool bRelease : {false, true}) {
        MqttPublishOptions lease;
        // The message expiry serves as the length of the lease. The first pass lets 2 seconds run
        // out; the second takes 10 seconds and ends them early with a release message.
        lease.nExpirySeconds = bRelease ? 10 : 2;
        Publish(desk, ScopeLeaseTopic(kRoot, Mac(0), 2), "{\"holder\":\"desk\"}", lease);
        // Records of the first lease are still in the list during the second pass, so only a
        // growing count shows that the new lease delivers.
        const std::size_t nBefore = desk.On(records).size();
        ASSERT_TRUE(WaitUntil([&] { return device.ScopePort() == 2 && desk.On(records).size() > nBefore; }, kWaitMs));
        if (bRelease)
            Publish(desk, ScopeLeaseTopic(kRoot, Mac(0), 2), "{\"holder\":\"desk\",\"release\":true}");
        // Expired or released, the port's scope is stopped.
        ASSERT_TRUE(WaitUntil([&] { return device.ScopePort() == 0; }, kWaitMs)) << bRelease;
    }
    QByteArray all;
    for (const MqttMessage& message : desk.On(records)) {
        // Scope records are a live stream: were they retained, a later subscriber would be sent an
        // old piece of it.
        EXPECT_FALSE(message.bRetain);
        // The payloads are joined in order of arrival, so the exchange numbers are read across the
        // bounds between messages.
        all += message.payload;
    }
    bool bWellFormed = true;
    const std::vector<int> numbers = ScopeRequestNumbers(all, bWellFormed);
    EXPECT_TRUE(bWellFormed);
    // Three numbers give the loop below at least two neighbouring pairs to compare; with fewer it
    // could pass having checked next to nothing.
    ASSERT_GE(numbers.size(), 3u);
    // One exchange after another, in the order the device sent them; the
    // second lease starts a new run.
    int nRuns = 1;
    // Each number that does not follow its predecessor opens a new run. 4, 5, 6, 1, 2 makes two
    // runs, which the second lease explains; a gap inside one of them, such as 4, 6, 7, 1, 2,
    // would make three and fail.
    for (std::size_t k = 1; k < numbers.size(); ++k) {
        if (numbers[k] != numbers[k - 1] + 1)
            ++nRuns;
    }
    EXPECT_LE(nRuns, 2);
}

TEST_F(CCollectorBrokerTest, ABrokerRestartIsSurvivedAndTheFleetPublishedAgain)
{
    StartCollector();
    StartDevices(1);
    CRecordingClient watcher(m_broker, QStringLiteral("operator"), QStringLiteral("watcher"));
    ASSERT_TRUE(watcher.Attach({"tavimoor/site-a/#"}));
    ASSERT_TRUE(WaitUntil([&] { return ShowsFleet(watcher); }, kWaitMs));

    // The restarted broker has lost its retained messages, as a new broker would.
    m_broker.Stop();
    // Mosquitto saves its retained messages to this file when it stops, so the file can only be
    // removed after Stop and before Restart.
    EXPECT_TRUE(QFile::remove(m_broker.Dir() + QStringLiteral("/mosquitto.db")));
    QString error;
    ASSERT_TRUE(m_broker.Restart(error)) << error.toStdString();
    // This client did not exist before the restart and the stored messages are gone, so what it
    // sees must have been published again by the collector after it reconnected.
    CRecordingClient after(m_broker, QStringLiteral("operator"), QStringLiteral("after"));
    ASSERT_TRUE(after.Attach({"tavimoor/site-a/#"}));
    ASSERT_TRUE(WaitUntil([&] { return ShowsFleet(after) && after.Last(StatusTopic(kRoot)); }, kWaitMs));
    EXPECT_EQ(Json(after.Last(StatusTopic(kRoot))).value(QStringLiteral("state")).toString(), QStringLiteral("online"));
    // The watcher has to get its connection back too, without being attached again by the test.
    ASSERT_TRUE(WaitUntil([&] { return watcher.Client().IsConnected(); }, kWaitMs));
    const HttpReply metrics = HttpGet(m_collector.MetricsPort(), "/metrics");
    EXPECT_EQ(SampleValue(metrics.body, "tavimoor_mqtt_connected"), 1);
}

} // namespace
