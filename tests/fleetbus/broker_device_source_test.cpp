// SPDX-License-Identifier: GPL-3.0-or-later
// The broker's fleet as the windows' device source, on the real broker with
// the collector and the simulator: devices of every collector with their
// records as the devices sent them, "collector offline", no table limit,
// Reset Count as a request with its refusal, the DataScope through a lease,
// and the local-only operations not offered.

#include "devlink/device_text.h"
#include "fleet_fixture.h"
#include "fleetbus/broker_device_source.h"
#include "fleetbus/bus_payloads.h"
#include "port/port_column_texts.h"
#include "support/event_wait.h"
#include "support/recording_sinks.h"

namespace {

// Judges the device source by what comes out of it: its device records, the signals of its
// notifier, and the calls it makes on recording trees and windows, which write each call to a log
// as text. Three of the four tests start the collector and simulated devices, attach to the broker
// under a login and build a source on that connection; the last publishes the collectors' messages
// itself. Changes reach the source by way of the broker, so the tests wait for an effect before
// they rely on it. A key is looked up by MAC in the source it will be used with.
bool Logged(const CCallLog& log, const std::string& call)
{
    return std::find(log.Calls().begin(), log.Calls().end(), call) != log.Calls().end();
}

// Log entries are matched as whole strings, so the key must be written just as the recorders do:
// value 5 is logged as "4".
std::string KeyText(DeviceKey key)
{
    return std::to_string(key.nValue - 1); // as the recording sinks write it
}

class CBrokerDeviceSourceTest : public CFleetFixture {
protected:
    // The source's key of simulated device i; invalid until it is shown.
    DeviceKey SourceKey(const CBrokerDeviceSource& source, int i) { return source.FindByMac(Key(i).macText); }
};

TEST_F(CBrokerDeviceSourceTest, TheCollectorsDevicesAreShownAsTheDevicesSentThemAndMarkedWhenItGoesOffline)
{
    StartCollector();
    StartDevices(2);
    const auto fleet = Attach(QStringLiteral("operator"), QStringLiteral("desk"));
    // Waits on the fleet and not on a source, so the source built next has to take over devices
    // that are already known; no later message can be counted on to bring them.
    ASSERT_TRUE(WaitUntil([&] { return ShowsDevices(*fleet); }, kFleetWaitMs));
    // A source made after the fleet is known shows it at once.
    CBrokerDeviceSource source(*fleet);
    CCallLog log;
    CRecordingTree tree(log);
    source.SetGroupTree(&tree);
    std::vector<DeviceEvent> events;
    QObject::connect(&source.Notifier(), &CDeviceSourceNotifier::DeviceEventOccurred,
                     [&](const DeviceEvent& event) { events.push_back(event); });
    ASSERT_EQ(source.Devices().size(), 2u);
    EXPECT_FALSE(source.Offers(SourceCapability::RemoveLost));
    EXPECT_FALSE(source.Offers(SourceCapability::Listen));
    for (int i = 0; i < 2; ++i) {
        // What the simulated device sent is the yardstick: the record has passed through the
        // collector and the broker and must come out the same.
        const SimDeviceConfig& sent = m_pDevices->Device(i).Config();
        const DeviceKey key = SourceKey(source, i);
        ASSERT_TRUE(key.IsValid());
        const std::optional<SourceDevice> device = source.Device(key);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->strCollector, Site());
        EXPECT_EQ(device->state, SourceDeviceState::Connected);
        EXPECT_TRUE(device->bAnnounced);
        EXPECT_EQ(MacText(device->info), MacText(sent.info));
        EXPECT_EQ(FieldBytes(device->info.name, kNameWidth), FieldBytes(sent.info.name, kNameWidth));
        EXPECT_EQ(FieldBytes(device->info.group, kNameWidth), FieldBytes(sent.info.group, kNameWidth));
        EXPECT_EQ(IpText(device->info.ip), IpText(sent.info.ip));
        EXPECT_EQ(device->info.portCount, 2);
        EXPECT_EQ(device->info.startingTime, sent.info.startingTime);
        EXPECT_EQ(source.InfoOf(key)->portCount, 2);
        for (int nRow = 0; nRow < 2; ++nRow) {
            // Rows count from 0 here, while ResetCount and the scope count ports from 1.
            const PortConfig* config = source.PortConfigOf(key, nRow);
            ASSERT_NE(config, nullptr);
            // Both sides are turned into the texts of a settings row, so the comparison covers
            // what a user would read there.
            const SettingsRowTexts shown = MakeSettingsRowTexts(*config);
            const SettingsRowTexts wanted = MakeSettingsRowTexts(sent.ports[std::size_t(nRow)]);
            EXPECT_EQ(shown.name, wanted.name);
            EXPECT_EQ(shown.type, wanted.type);
            EXPECT_EQ(shown.protocol, wanted.protocol);
            EXPECT_EQ(shown.remoteServer, wanted.remoteServer);
            EXPECT_EQ(shown.speed, wanted.speed);
            EXPECT_EQ(shown.data + shown.parity + shown.stop, wanted.data + wanted.parity + wanted.stop);
        }
        // Two ports fill rows 0 and 1; the first row past the end gives null, not an error.
        EXPECT_EQ(source.PortConfigOf(key, 2), nullptr);
        // The call must refuse as well, in keeping with the capability that was not offered above.
        EXPECT_FALSE(source.RemoveLostDevice(key));
    }

    // A killed process cannot announce that it is leaving, so the offline state must reach the
    // source without the collector's help.
    m_collector.Process().kill();
    ASSERT_TRUE(
        WaitUntil([&] { return source.Device(SourceKey(source, 0))->state == SourceDeviceState::CollectorOffline; },
                  kFleetWaitMs));
    // Waited for separately, as the first device being marked does not prove that the second has
    // been.
    ASSERT_TRUE(
        WaitUntil([&] { return source.Device(SourceKey(source, 1))->state == SourceDeviceState::CollectorOffline; },
                  kFleetWaitMs));
    // Devices of an offline collector stay in the list; only their state changes.
    EXPECT_EQ(source.Devices().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const DeviceKey key = SourceKey(source, i);
        EXPECT_TRUE(Logged(log, "tree.MarkDisconnected(" + KeyText(key) + ")"));
        // Matched by key, kind and reason together, so a loss reported for another cause would not
        // pass.
        const auto told = std::find_if(events.begin(), events.end(), [&](const DeviceEvent& event) {
            return event.key == key && event.kind == DeviceEventKind::Lost
                   && event.reason == QStringLiteral("collector offline");
        });
        // Stops the test here if nothing was found, as told is dereferenced next.
        ASSERT_NE(told, events.end());
        EXPECT_EQ(told->strCollector, Site());
    }
}

TEST_F(CBrokerDeviceSourceTest, ResetCountGoesAsARequestAndARefusalComesBackWithItsText)
{
    StartCollector();
    StartDevices(1);
    const auto admin = Attach(QStringLiteral("admin"), QStringLiteral("admin-desk"));
    const auto operatorDesk = Attach(QStringLiteral("operator"), QStringLiteral("operator-desk"));
    // Two sources on two logins: the same device is looked up in each, and each key goes only to
    // its own source.
    CBrokerDeviceSource adminSource(*admin);
    CBrokerDeviceSource operatorSource(*operatorDesk);
    ASSERT_TRUE(WaitUntil([&] { return SourceKey(adminSource, 0).IsValid() && SourceKey(operatorSource, 0).IsValid(); },
                          kFleetWaitMs));
    std::vector<std::pair<DeviceKey, int>> sent;
    // Notes the requests of the admin's source as they go out, apart from whether they are
    // answered.
    QObject::connect(&adminSource.Notifier(), &CDeviceSourceNotifier::ResetCountSent,
                     [&](DeviceKey key, int nPort) { sent.emplace_back(key, nPort); });

    // Empty until the callback has run, which lets the wait tell "no answer yet" from an answer
    // that says no.
    std::optional<ResetResult> refused;
    operatorSource.ResetCount(SourceKey(operatorSource, 0), 1, [&](const ResetResult& result) { refused = result; });
    ASSERT_TRUE(WaitUntil([&] { return refused.has_value(); }, kFleetWaitMs));
    EXPECT_FALSE(refused->bDone);
    EXPECT_EQ(refused->strRefusal, QStringLiteral("not authorised"));

    // Every port of the device: one request each, one answer.
    const DeviceKey key = SourceKey(adminSource, 0);
    // Counts the callbacks: two ports mean two requests, but the caller must be called back once
    // for both.
    int nAnswers = 0;
    std::optional<ResetResult> all;
    adminSource.ResetCount(key, kAllPorts, [&](const ResetResult& result) {
        ++nAnswers;
        all = result;
    });
    ASSERT_TRUE(WaitUntil([&] { return all.has_value(); }, kFleetWaitMs));
    // A second answer still on its way would arrive here and raise the count.
    DrainEvents();
    EXPECT_EQ(nAnswers, 1);
    EXPECT_TRUE(all->bDone) << all->strRefusal.toStdString();
    // The reply says the command went out; the device counts it when it reads it.
    ASSERT_TRUE(WaitUntil([&] { return m_pDevices->Device(0).Stats().nCounterResets >= 2; }, kFleetWaitMs));
    // The wait ends at two or more; this asks for exactly two, one for each port. A reset let
    // through for the operator would have made it three.
    EXPECT_EQ(m_pDevices->Device(0).Stats().nCounterResets, 2);
    // kAllPorts has been spread over the ports 1 and 2, in that order.
    EXPECT_EQ(sent, (std::vector<std::pair<DeviceKey, int>>{{key, 1}, {key, 2}}));

    std::optional<ResetResult> noPort;
    // The device has two ports, so 3 is the first that does not exist. The caller still gets an
    // answer through the callback, with the reason in it.
    adminSource.ResetCount(key, 3, [&](const ResetResult& result) { noPort = result; });
    ASSERT_TRUE(WaitUntil([&] { return noPort.has_value(); }, kFleetWaitMs));
    EXPECT_FALSE(noPort->bDone);
    EXPECT_EQ(noPort->strRefusal, QStringLiteral("no such port"));
}

TEST_F(CBrokerDeviceSourceTest, TheDataScopeRunsThroughALeaseAndThePortWindowGetsTheCounts)
{
    StartCollector();
    StartDevices(1);
    const auto fleet = Attach(QStringLiteral("operator"), QStringLiteral("desk"));
    CBrokerDeviceSource source(*fleet);
    ASSERT_TRUE(WaitUntil([&] { return SourceKey(source, 0).IsValid(); }, kFleetWaitMs));
    const DeviceKey key = SourceKey(source, 0);
    CCallLog log;
    CRecordingDocument doc(log, "doc");
    CRecordingScope scope(log);
    CRecordingPort port(log);
    // Two windows of one device are attached side by side; the source must keep them apart, as the
    // next two checks show.
    source.AttachPortWindow(key, &doc, &port);
    source.AttachScopeWindow(key, &doc, &scope);
    EXPECT_EQ(source.ScopeView(key), &scope);
    EXPECT_EQ(source.PortView(key), &port);
    // The port window is told the collector's totals.
    const auto lastStatus = [&] {
        // Searches from the end for the newest status of port 1. With none logged the result is an
        // empty string, which cannot match what is expected, so the wait goes on.
        for (auto it = log.Calls().rbegin(); it != log.Calls().rend(); ++it) {
            // rfind with position 0 looks at the start of the string only, so this asks whether
            // the entry begins with that text.
            if (it->rfind("port.UpdatePortStatus(1,", 0) == 0)
                return *it;
        }
        return std::string();
    };
    // Worked out afresh on each try, because the total grows while the device sends. The wait ends
    // once the last call and the fleet's total agree, and the rest of the entry is left
    // uncompared.
    const auto expected = [&] {
        return "port.UpdatePortStatus(1,2," + std::to_string(TxBytes(*fleet, {Key(0), 1})) + ",";
    };
    EXPECT_TRUE(WaitUntil([&] { return lastStatus().rfind(expected(), 0) == 0; }, kFleetWaitMs))
        << lastStatus() << " " << expected();

    const CSimDevice& device = m_pDevices->Device(0);
    source.StartScope(key, 2);
    // The device itself is asked which port it is scoping, which proves that the request went all
    // the way. Six records are collected so that the check below finds at least three requests
    // among them.
    ASSERT_TRUE(WaitUntil([&] { return device.ScopePort() == 2 && scope.m_records.size() >= 6; }, kFleetWaitMs));
    source.Stop(key, 2);
    // A scope port of 0 means that the device is no longer scoping.
    ASSERT_TRUE(WaitUntil([&] { return device.ScopePort() == 0; }, kFleetWaitMs));
    // The requests the device sent, one after another.
    std::vector<int> numbers;
    for (const CRecordingScope::Record& record : scope.m_records) {
        // Keeps one direction and only "READ " records. The number is the four characters from
        // position 5: "READ 0042" gives 42.
        if (record.direction != 0 && record.data.startsWith("READ "))
            numbers.push_back(record.data.mid(5, 4).toInt());
    }
    ASSERT_GE(numbers.size(), 3u);
    // Each number must be one above the last, with 9999 followed by 0. A lost, doubled or swapped
    // record breaks the chain.
    for (std::size_t k = 1; k < numbers.size(); ++k)
        EXPECT_EQ(numbers[k], (numbers[k - 1] + 1) % 10000) << k;

    // A closed scope window ends its lease too.
    source.StartScope(key, 1);
    ASSERT_TRUE(WaitUntil([&] { return device.ScopePort() == 1; }, kFleetWaitMs));
    // Stop is not called here, so the device can return to 0 only through the detaching.
    source.DetachScopeWindow(&scope);
    EXPECT_EQ(source.ScopeView(key), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return device.ScopePort() == 0; }, kFleetWaitMs));
}

// Collectors' logins publishing a fleet beyond the local table, one of them
// then offline, and a device removed.
TEST_F(CBrokerDeviceSourceTest, AFleetBeyondTheLocalTableIsShownWhole)
{
    const auto fleet = Attach(QStringLiteral("operator"), QStringLiteral("desk"));
    // Built before anything has been published, unlike in the first test, so the devices must be
    // added as their messages come in.
    CBrokerDeviceSource source(*fleet);
    CCallLog log;
    CRecordingTree tree(log);
    source.SetGroupTree(&tree);
    ASSERT_TRUE(WaitUntil([&] { return fleet->IsConnected(); }, kFleetWaitMs));
    // Two sites of 160 give 320 devices in all.
    constexpr int kPerSite = 160;
    // QoS 1 asks for delivery at least once; a retained message is kept by the broker for whoever
    // subscribes later.
    MqttPublishOptions retained;
    retained.nQos = 1;
    retained.bRetain = true;
    // Keeps both clients connected until the end of the test; index 0 is site-a and 1 is site-b.
    std::vector<std::unique_ptr<CRecordingClient>> sites;
    for (const QString& site : {QStringLiteral("site-a"), QStringLiteral("site-b")}) {
        auto& client = sites.emplace_back(
            std::make_unique<CRecordingClient>(m_broker, site, site + QStringLiteral("-x")));
        ASSERT_TRUE(client->Attach({}));
        const TopicRoot root{QStringLiteral("tavimoor"), site};
        client->Client().Publish(StatusTopic(root), OnlineStatusPayload({QStringLiteral("2.0"), 256, {}}), retained);
        for (int i = 0; i < kPerSite; ++i) {
            // The fifth byte tells the sites apart and the last one the devices. i + 16 runs from
            // 16 to 175, hex 10 to af, so two digits are enough and each MAC is unique.
            const QByteArray mac = QByteArray("00-90-e8-00-") + (site.endsWith(QLatin1Char('a')) ? "0a-" : "0b-")
                                   + QByteArray::number(i + 16, 16).rightJustified(2, '0');
            client->Client().Publish(DeviceTopic(root, mac),
                                     "{\"mac\":\"" + mac + "\",\"name\":\"D" + QByteArray::number(i)
                                         + "\",\"ports\":1,\"connected\":true}",
                                     retained);
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return source.Devices().size() == 2 * kPerSite; }, kFleetWaitMs));
    // 10 is the last byte of device 0, so these are the first device of each site.
    const DeviceKey first = source.FindByMac("00-90-e8-00-0a-10");
    const DeviceKey other = source.FindByMac("00-90-e8-00-0b-10");
    EXPECT_EQ(source.Device(first)->strCollector, QStringLiteral("site-a"));
    EXPECT_EQ(source.Device(other)->strCollector, QStringLiteral("site-b"));
    EXPECT_TRUE(Logged(log, "tree.AddDevice(" + KeyText(source.Devices().back()) + ")"));

    // Only site-b goes offline, so the check on site-a's device shows that the state is kept per
    // collector.
    const TopicRoot siteB{QStringLiteral("tavimoor"), QStringLiteral("site-b")};
    sites[1]->Client().Publish(StatusTopic(siteB), OfflineStatusPayload(), retained);
    ASSERT_TRUE(
        WaitUntil([&] { return source.Device(other)->state == SourceDeviceState::CollectorOffline; }, kFleetWaitMs));
    EXPECT_EQ(source.Device(first)->state, SourceDeviceState::Connected);

    // An empty retained message: the device goes, its windows are told.
    CRecordingDocument doc(log, "doc");
    CRecordingPort port(log);
    // Attached before the removal, so that there is a window to be told that its device has gone.
    source.AttachPortWindow(first, &doc, &port);
    sites[0]->Client().Publish(DeviceTopic({QStringLiteral("tavimoor"), QStringLiteral("site-a")}, "00-90-e8-00-0a-10"),
                               {}, retained);
    // The key is still held after the removal, and looking it up must give an empty result rather
    // than another device.
    ASSERT_TRUE(WaitUntil([&] { return !source.Device(first).has_value(); }, kFleetWaitMs));
    EXPECT_TRUE(Logged(log, "tree.RemoveDevice(" + KeyText(first) + ")"));
    EXPECT_TRUE(Logged(log, "port.OnDeviceGone"));
    // One of the 320 devices is gone. Those of the offline site-b still count.
    EXPECT_EQ(source.Devices().size(), 2u * kPerSite - 1);
}

} // namespace
