// SPDX-License-Identifier: GPL-3.0-or-later
// A console's view of the fleet on a real mosquitto with TLS, logins and the
// three-role ACL, fed by the collector program and the simulator: retained
// devices for a late console, a killed collector's devices marked offline,
// resets by role seen by two consoles, DataScope leases, a broker restart,
// and messages no collector should send.

#include "devlink/device_text.h"
#include "fleet_fixture.h"
#include "fleetbus/bus_payloads.h"
#include "support/event_wait.h"

#include <QFile>

namespace {

constexpr int kWaitMs = kFleetWaitMs;
const QString kSite = QStringLiteral("site-a");

// What one console was told.
struct FleetWatch {
    explicit FleetWatch(CBrokerFleet& fleet)
    {
        QObject::connect(&fleet, &CBrokerFleet::FleetChanged, [this](const FleetChanges& changes) {
            ++nChanges;
            for (const FleetEvent& event : changes.events)
                events.push_back(event);
            for (const FleetDeviceKey& key : changes.changed) {
                if (!changes.collectors.isEmpty())
                    changedWithCollector.insert(key);
            }
        });
        QObject::connect(&fleet, &CBrokerFleet::ResetAnswered,
                         [this](quint64 nRequest, const FleetPortKey&, bool bDone, const QString& reason) {
                             answers[nRequest] = {bDone, reason};
                         });
        QObject::connect(&fleet, &CBrokerFleet::ScopeRecordsArrived,
                         [this](const FleetPortKey& port, const QByteArray& bytes) { records[port] += bytes; });
        QObject::connect(&fleet, &CBrokerFleet::ConnectionChanged, [this](bool bConnected, const QString&) {
            if (bConnected)
                ++nConnects;
        });
    }
    bool Answered(quint64 nRequest) const { return answers.contains(nRequest); }
    int ResetEvents(const FleetDeviceKey& key, int nPort) const
    {
        int n = 0;
        for (const FleetEvent& event : events)
            n += event.event.kind == DeviceEventKind::Command && event.event.mac == key.macText
                 && event.event.nPort == nPort;
        return n;
    }

    int nChanges = 0;
    int nConnects = 0;
    std::vector<FleetEvent> events;
    // Devices told changed together with a collector's status.
    QSet<FleetDeviceKey> changedWithCollector;
    QHash<quint64, std::pair<bool, QString>> answers;
    QHash<FleetPortKey, QByteArray> records;
};

class CBrokerFleetTest : public CFleetFixture {};

TEST_F(CBrokerFleetTest, AConsoleAttachingLaterSeesTheRetainedDevicesWithTheirCollector)
{
    StartCollector();
    StartDevices(3);
    const auto early = Attach(QStringLiteral("operator"), QStringLiteral("early"));
    ASSERT_TRUE(WaitUntil([&] { return ShowsDevices(*early); }, kWaitMs));

    const auto late = Attach(QStringLiteral("operator"), QStringLiteral("late"));
    ASSERT_TRUE(WaitUntil([&] { return ShowsDevices(*late); }, kWaitMs));
    EXPECT_EQ(late->DeviceCount(), 3);
    ASSERT_NE(late->Collector(kSite), nullptr);
    EXPECT_TRUE(late->Collector(kSite)->bOnline);
    EXPECT_FALSE(late->IsCollectorOffline(kSite));
    for (int i = 0; i < 3; ++i) {
        const FleetDevice& device = *late->Device(Key(i));
        const DeviceInfo& info = m_pDevices->Device(i).Config().info;
        EXPECT_EQ(device.info.strName, DisplayText(FieldBytes(info.name, kNameWidth)));
        EXPECT_EQ(device.info.strGroup, DisplayText(FieldBytes(info.group, kNameWidth)));
        EXPECT_EQ(device.info.nPorts, 2);
        EXPECT_FALSE(device.info.strPeer.isEmpty());
        EXPECT_TRUE(device.ports.at(1).bHasSettings);
    }
    EXPECT_EQ(late->RefusedCount(), 0);
    // Both consoles see the same fleet.
    QList<FleetDeviceKey> earlyKeys = early->DeviceKeys();
    QList<FleetDeviceKey> lateKeys = late->DeviceKeys();
    const auto byMac = [](const FleetDeviceKey& a, const FleetDeviceKey& b) { return a.macText < b.macText; };
    std::sort(earlyKeys.begin(), earlyKeys.end(), byMac);
    std::sort(lateKeys.begin(), lateKeys.end(), byMac);
    EXPECT_EQ(earlyKeys, lateKeys);
}

TEST_F(CBrokerFleetTest, AKilledCollectorsDevicesStayMarkedCollectorOffline)
{
    StartCollector();
    StartDevices(2);
    const auto fleet = Attach(QStringLiteral("operator"), QStringLiteral("desk"));
    FleetWatch watch(*fleet);
    ASSERT_TRUE(WaitUntil([&] { return ShowsDevices(*fleet); }, kWaitMs));
    watch.changedWithCollector.clear();

    m_collector.Process().kill();
    // Each device is reported changed for its collector's state; not lost,
    // not gone: the devices are as last told.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return fleet->IsCollectorOffline(kSite) && watch.changedWithCollector.contains(Key(0))
                   && watch.changedWithCollector.contains(Key(1));
        },
        kWaitMs));
    EXPECT_EQ(fleet->DeviceCount(), 2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(fleet->Device(Key(i)), nullptr);
        EXPECT_TRUE(fleet->Device(Key(i))->info.bConnected);
    }
    // A reset for an offline collector is refused without waiting.
    const quint64 nRequest = fleet->RequestReset({Key(0), 1});
    ASSERT_TRUE(WaitUntil([&] { return watch.Answered(nRequest); }, kWaitMs));
    EXPECT_EQ(watch.answers[nRequest], std::make_pair(false, QStringLiteral("collector offline")));
}

TEST_F(CBrokerFleetTest, AnOperatorsResetIsRefusedAnAdministratorsIsDoneAndBothConsolesSeeIt)
{
    StartCollector();
    StartDevices(1);
    const auto admin = Attach(QStringLiteral("admin"), QStringLiteral("admin-desk"));
    const auto operatorDesk = Attach(QStringLiteral("operator"), QStringLiteral("operator-desk"));
    FleetWatch adminWatch(*admin);
    FleetWatch operatorWatch(*operatorDesk);
    ASSERT_TRUE(WaitUntil([&] { return ShowsDevices(*admin) && ShowsDevices(*operatorDesk); }, kWaitMs));

    const quint64 refused = operatorDesk->RequestReset({Key(0), 1});
    ASSERT_TRUE(WaitUntil([&] { return operatorWatch.Answered(refused); }, kWaitMs));
    EXPECT_EQ(operatorWatch.answers[refused], std::make_pair(false, QStringLiteral("not authorised")));

    // A port that is counting, reset by the administrator.
    FleetPortKey busy{Key(0), 0};
    ASSERT_TRUE(WaitUntil(
        [&] {
            busy.nPort = TxBytes(*admin, {Key(0), 1}) > 1000 ? 1 : TxBytes(*admin, {Key(0), 2}) > 1000 ? 2 : 0;
            return busy.nPort != 0;
        },
        kWaitMs));
    const quint64 before = TxBytes(*operatorDesk, busy);
    const quint64 done = admin->RequestReset(busy);
    const quint64 noPort = admin->RequestReset({Key(0), 9});
    const quint64 noDevice = admin->RequestReset({{kSite, "02-00-00-00-00-99"}, 1});
    ASSERT_TRUE(WaitUntil(
        [&] { return adminWatch.Answered(done) && adminWatch.Answered(noPort) && adminWatch.Answered(noDevice); },
        kWaitMs));
    EXPECT_EQ(adminWatch.answers[done], std::make_pair(true, QString()));
    EXPECT_EQ(adminWatch.answers[noPort], std::make_pair(false, QStringLiteral("no such port")));
    EXPECT_EQ(adminWatch.answers[noDevice], std::make_pair(false, QStringLiteral("unknown device")));
    // The reply says the command went out; the device counts it when it reads it.
    ASSERT_TRUE(WaitUntil([&] { return m_pDevices->Device(0).Stats().nCounterResets >= 1; }, kWaitMs));
    EXPECT_EQ(m_pDevices->Device(0).Stats().nCounterResets, 1);

    // Both consoles see the event and the port's counters drop.
    for (CBrokerFleet* fleet : {admin.get(), operatorDesk.get()}) {
        const FleetWatch& watch = fleet == admin.get() ? adminWatch : operatorWatch;
        EXPECT_TRUE(WaitUntil([&] { return watch.ResetEvents(Key(0), busy.nPort) == 1; }, kWaitMs))
            << fleet->ConsoleId().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return TxBytes(*fleet, busy) < before; }, kWaitMs))
            << fleet->ConsoleId().toStdString();
    }
    // The operator never got the administrator's answers, nor its own.
    EXPECT_EQ(operatorWatch.answers.size(), 1);
}

TEST_F(CBrokerFleetTest, ALeaseShowsTheDevicesBytesInOrderAndItsExpiryOrReleaseStopsThePort)
{
    StartCollector();
    StartDevices(1);
    // This console's leases lapse: it stops renewing them.
    const auto lapsing = Attach(QStringLiteral("operator"), QStringLiteral("lapsing"),
                                ScopeLeaseTiming{2, 3600 * 1000});
    const auto releasing = Attach(QStringLiteral("operator"), QStringLiteral("releasing"));
    FleetWatch lapsingWatch(*lapsing);
    FleetWatch releasingWatch(*releasing);
    ASSERT_TRUE(WaitUntil([&] { return ShowsDevices(*lapsing) && ShowsDevices(*releasing); }, kWaitMs));
    const CSimDevice& device = m_pDevices->Device(0);
    const FleetPortKey port{Key(0), 2};

    for (CBrokerFleet* fleet : {lapsing.get(), releasing.get()}) {
        FleetWatch& watch = fleet == lapsing.get() ? lapsingWatch : releasingWatch;
        fleet->LeaseScope(port);
        ASSERT_TRUE(WaitUntil([&] { return device.ScopePort() == 2 && watch.records[port].size() > 200; }, kWaitMs))
            << fleet->ConsoleId().toStdString();
        if (fleet == releasing.get())
            fleet->ReleaseScope(port);
        ASSERT_TRUE(WaitUntil([&] { return device.ScopePort() == 0; }, kWaitMs)) << fleet->ConsoleId().toStdString();
        // The exchanges come one after another, as the device sent them;
        // the last records of the lease before may still come first.
        bool bWellFormed = true;
        const std::vector<int> numbers = ScopeRequestNumbers(watch.records[port], bWellFormed);
        EXPECT_TRUE(bWellFormed);
        ASSERT_GE(numbers.size(), 3u);
        int nBreaks = 0;
        for (std::size_t k = 1; k < numbers.size(); ++k)
            nBreaks += numbers[k] != (numbers[k - 1] + 1) % 10000;
        EXPECT_LE(nBreaks, fleet == lapsing.get() ? 0 : 1);
    }
    // Records of a port this console does not lease are not handed on.
    EXPECT_FALSE(lapsingWatch.records.contains({Key(0), 1}));
}

TEST_F(CBrokerFleetTest, ABrokerRestartIsSurvivedWithNothingLost)
{
    StartCollector();
    StartDevices(2);
    const auto fleet = Attach(QStringLiteral("admin"), QStringLiteral("desk"));
    FleetWatch watch(*fleet);
    ASSERT_TRUE(WaitUntil([&] { return ShowsDevices(*fleet) && watch.nConnects == 1; }, kWaitMs));

    m_broker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !fleet->IsConnected(); }, kWaitMs));
    // While away the console keeps what it knew, and says why a reset cannot go.
    EXPECT_EQ(fleet->DeviceCount(), 2);
    const quint64 away = fleet->RequestReset({Key(0), 1});
    ASSERT_TRUE(WaitUntil([&] { return watch.Answered(away); }, kWaitMs));
    EXPECT_EQ(watch.answers[away], std::make_pair(false, QStringLiteral("not connected to the broker")));

    // A new broker, without the retained messages.
    EXPECT_TRUE(QFile::remove(m_broker.Dir() + QStringLiteral("/mosquitto.db")));
    QString error;
    ASSERT_TRUE(m_broker.Restart(error)) << error.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return watch.nConnects == 2; }, kWaitMs));
    EXPECT_EQ(fleet->DeviceCount(), 2);
    // The collector published all again; the counters go on and a reset is carried out.
    const FleetPortKey port{Key(0), 1};
    const quint64 counted = TxBytes(*fleet, port);
    ASSERT_TRUE(WaitUntil([&] { return TxBytes(*fleet, port) > counted; }, kWaitMs));
    const quint64 done = fleet->RequestReset(port);
    ASSERT_TRUE(WaitUntil([&] { return watch.Answered(done); }, kWaitMs));
    EXPECT_EQ(watch.answers[done], std::make_pair(true, QString()));
}

// A collector's login publishing what no collector should: the console
// keeps what it had and counts the refusals.
TEST_F(CBrokerFleetTest, HostileMessagesAreRefusedAndWhatWasKnownStays)
{
    CRecordingClient rogue(m_broker, kSite, QStringLiteral("rogue"));
    ASSERT_TRUE(rogue.Attach({}));
    const QByteArray mac = "00-90-e8-00-00-01";
    const TopicRoot root{QStringLiteral("tavimoor"), kSite};
    MqttPublishOptions retained;
    retained.nQos = 1;
    retained.bRetain = true;
    rogue.Client().Publish(StatusTopic(root), OnlineStatusPayload({QStringLiteral("2.0"), 256, {}}), retained);
    rogue.Client().Publish(DeviceTopic(root, mac), "{\"mac\":\"" + mac + "\",\"name\":\"Good\",\"ports\":2}", retained);
    // Many retained ports at once come in a few batches, not one each.
    constexpr int kDevices = 60;
    for (int i = 0; i < kDevices; ++i) {
        const QByteArray other = "00-90-e8-00-01-" + QByteArray::number(i + 16, 16);
        rogue.Client().Publish(DeviceTopic(root, other), "{\"mac\":\"" + other + "\",\"ports\":4}", retained);
        for (int n = 1; n <= 4; ++n)
            rogue.Client().Publish(PortTopic(root, other, n), "{\"port\":" + QByteArray::number(n) + "}", retained);
    }
    ASSERT_TRUE(WaitUntil([&] { return rogue.m_acks.size() == 2 + kDevices * 5; }, kWaitMs));
    const auto fleet = Attach(QStringLiteral("operator"), QStringLiteral("desk"));
    FleetWatch watch(*fleet);
    ASSERT_TRUE(WaitUntil([&] { return fleet->DeviceCount() == kDevices + 1; }, kWaitMs));
    DrainEvents();
    EXPECT_LT(watch.nChanges, kDevices * 5 / 10);
    EXPECT_EQ(fleet->Device({kSite, "00-90-e8-00-01-10"})->ports.size(), 4u);

    MqttPublishOptions plain;
    plain.nQos = 1;
    const struct {
        QByteArray topic;
        QByteArray payload;
    } hostile[] = {
        {DeviceTopic(root, mac), "{\"mac\":\"" + mac + "\",\"name\":42}"},
        {DeviceTopic(root, mac), "{\"mac\":\"00-90-e8-00-00-02\",\"name\":\"Other\"}"},
        {DeviceTopic(root, mac), "{\"mac\":\"" + mac + "\",\"name\":\"" + QByteArray(kMaxStatePayload, 'x') + "\"}"},
        {PortTopic(root, mac, 1), "{\"port\":2}"},
        {PortTopic(root, mac, 1), "{\"port\":1,\"counters\":{\"tx_bytes\":\"many\"}}"},
        {StatusTopic(root), "{\"state\":\"online\""},
        {EventsTopic(root), "{\"kind\":\"lost\",\"mac\":\"" + mac + "\",\"time\":\"never\"}"},
        {EventsTopic(root), QByteArray("\x00\xff", 2)},
    };
    for (const auto& row : hostile)
        rogue.Client().Publish(row.topic, row.payload, plain);
    // Malformed topics pass by uncounted.
    rogue.Client().Publish("tavimoor/site-a/devices/00-90-E8-00-00-01", "{}", plain);
    rogue.Client().Publish("tavimoor/site-a/devices/" + mac + "/ports/77", "{}", plain);
    const int nHostile = int(std::size(hostile));
    ASSERT_TRUE(WaitUntil([&] { return fleet->RefusedCount() == nHostile; }, kWaitMs)) << fleet->RefusedCount();
    const FleetDevice* device = fleet->Device({kSite, mac});
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->info.strName, QStringLiteral("Good"));
    EXPECT_TRUE(fleet->Collector(kSite)->bOnline);
    EXPECT_TRUE(watch.events.empty());

    // An empty retained message removes the device.
    rogue.Client().Publish(DeviceTopic(root, mac), {}, retained);
    ASSERT_TRUE(WaitUntil([&] { return fleet->Device({kSite, mac}) == nullptr; }, kWaitMs));
    EXPECT_EQ(fleet->DeviceCount(), kDevices);
}

} // namespace
