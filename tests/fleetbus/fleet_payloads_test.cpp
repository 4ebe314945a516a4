// SPDX-License-Identifier: GPL-3.0-or-later
// What a console reads from the broker: the collectors' own payloads read
// back exactly, hostile ones refused whole, scope records cut at the first
// damage, and the topics a console takes.

#include "devlink/device_text.h"
#include "fleetbus/bus_payloads.h"
#include "fleetbus/fleet_payloads.h"
#include "fleetbus/topic_scheme.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Payloads made by the collector's own builders are fed straight to the console's parsers, so a
// change to only one side of the format shows up here. Hand-written damaged payloads follow, and
// for those a parser has to return nothing at all, not a partly filled result. Scope records are
// treated differently: the whole records at the front are kept and a flag reports the damage. The
// last test covers the topics that decide which parser a message belongs to.
const QByteArray kMac = "00-90-e8-ab-0c-ff";

DeviceInfo MakeInfo()
{
    DeviceInfo info{};
    // These six bytes, written in lower-case hex with dashes, give kMac, which the parser compares
    // with the mac in the payload.
    const std::uint8_t mac[6] = {0x00, 0x90, 0xE8, 0xAB, 0x0C, 0xFF};
    std::memcpy(info.mac, mac, 6);
    std::strncpy(info.name, "Press \"line\" 1", kNameWidth);
    std::strncpy(info.group, "Plant-\xe4", kNameWidth); // Latin-1, not UTF-8
    std::strncpy(info.location, "Hall 3", kNameWidth);
    const std::uint8_t ip[4] = {10, 1, 2, 250};
    std::memcpy(info.ip, ip, 4);
    info.portCount = 4;
    info.startingTime = 1700000000;
    return info;
}

TEST(FleetPayloads, ACollectorsDeviceIsReadBackAsPublished)
{
    const DeviceInfo info = MakeInfo();
    // The fields are filled by position: three active ports, not connected, no peer, seen just now
    // and lost five seconds ago.
    DeviceState state{&info, 3, false, {}, QDateTime::currentDateTime(), QDateTime::currentDateTime().addSecs(-5)};
    const std::optional<FleetDeviceInfo> device = ParseDevicePayload(DevicePayload(state), kMac);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->macText, kMac);
    EXPECT_EQ(device->strName, QStringLiteral("Press \"line\" 1"));
    EXPECT_EQ(device->strGroup, DisplayText("Plant-\xe4"));
    EXPECT_EQ(device->strIp, QStringLiteral("10.1.2.250"));
    EXPECT_EQ(device->nPorts, 4);
    EXPECT_EQ(device->nActivePorts, 3);
    EXPECT_FALSE(device->bConnected);
    // The empty peer is published as null and has to be read back as an empty text, not refused.
    EXPECT_TRUE(device->strPeer.isEmpty());
    EXPECT_EQ(device->startingTime.toSecsSinceEpoch(), 1700000000);
    // Comparing milliseconds since the epoch leaves the zone out of it: the parsed time may carry
    // a fixed offset where the original was local time.
    EXPECT_EQ(device->lostSince.toMSecsSinceEpoch(), state.lostSince.toMSecsSinceEpoch());
    // The payload must name the device its topic names.
    EXPECT_FALSE(ParseDevicePayload(DevicePayload(state), "00-90-e8-ab-0c-fe"));
}

TEST(FleetPayloads, APortsSixtyFourBitCountersAndRatesAreReadBackExactly)
{
    PortConfig config{};
    std::strncpy(config.name, "Feeder", kPortNameWidth);
    config.speed = 115200;
    PortState state;
    state.nPort = 7;
    state.pConfig = &config;
    state.bKnown = true;
    state.demonStatus = 2;
    // Each value needs more room than a narrower type has: 2^40 + 3 and 2^52 + 1 exceed 32 bits,
    // and 70000 exceeds the 65535 of 16 bits. 2^52 + 1 is still below 2^53, so even a double holds
    // it exactly.
    state.counters = {(quint64(1) << 40) + 3, (quint64(1) << 52) + 1, 70000, 2, 1};
    state.dTxRate = 1520.5;
    const std::optional<FleetPortInfo> port = ParsePortPayload(PortPayload(state), 7);
    ASSERT_TRUE(port);
    EXPECT_EQ(port->demon, DemonState::Started);
    EXPECT_TRUE(port->bHasSettings);
    EXPECT_EQ(port->settings.strName, QStringLiteral("Feeder"));
    EXPECT_EQ(port->settings.nSpeed, 115200);
    EXPECT_TRUE(port->bHasCounters);
    EXPECT_EQ(port->counters.txBytes, (quint64(1) << 40) + 3);
    EXPECT_EQ(port->counters.rxBytes, (quint64(1) << 52) + 1);
    EXPECT_EQ(port->counters.rxParity, 70000u);
    EXPECT_DOUBLE_EQ(port->dTxRate, 1520.5);
    // The receive rate was never set, so it is published as null; the parser turns that into a
    // negative number, which keeps it apart from a real rate of 0.
    EXPECT_LT(port->dRxRate, 0);
    // The second argument is the port the topic names. A payload saying 7 under a topic for port 6
    // is refused.
    EXPECT_FALSE(ParsePortPayload(PortPayload(state), 6));

    // Before its first report a port has no counters.
    state.bKnown = false;
    // The state still holds its old counters and demon status, so bKnown alone makes the payload
    // leave out the counters and report the demon as unknown.
    const std::optional<FleetPortInfo> unknown = ParsePortPayload(PortPayload(state), 7);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->demon, DemonState::Unknown);
    EXPECT_FALSE(unknown->bHasCounters);
}

TEST(FleetPayloads, StatusEventsAndRepliesAreReadBack)
{
    const std::optional<FleetCollectorStatus> online = ParseStatusPayload(
        OnlineStatusPayload({QStringLiteral("2.0"), 256, QDateTime::currentDateTime()}));
    ASSERT_TRUE(online);
    EXPECT_TRUE(online->bOnline);
    EXPECT_EQ(online->nSlots, 256);
    // The offline payload is read by the same parser as the online one, so it must be accepted
    // without a slot count.
    const std::optional<FleetCollectorStatus> offline = ParseStatusPayload(OfflineStatusPayload());
    ASSERT_TRUE(offline);
    EXPECT_FALSE(offline->bOnline);

    // This event is a change of group from A to B, so both the new and the previous group are
    // filled in.
    DeviceEvent lost;
    lost.kind = DeviceEventKind::GroupChanged;
    lost.time = QDateTime::currentDateTime();
    lost.mac = kMac;
    lost.name = "Press";
    lost.group = "B";
    lost.previous = "A";
    lost.ip = "10.1.2.250";
    // The collector's name comes from the caller and not from the payload, so the same bytes could
    // be read for any site.
    const std::optional<FleetEvent> event = ParseEventPayload(EventPayload(lost), QStringLiteral("site-a"));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->strCollector, QStringLiteral("site-a"));
    EXPECT_EQ(event->event.kind, DeviceEventKind::GroupChanged);
    EXPECT_EQ(event->event.mac, kMac);
    EXPECT_EQ(event->event.previous, "A");
    EXPECT_EQ(event->event.time.toMSecsSinceEpoch(), lost.time.toMSecsSinceEpoch());

    const std::optional<FleetEvent> reset = ParseEventPayload(
        ResetDoneEventPayload(QDateTime::currentDateTime(), kMac, 2), QStringLiteral("site-a"));
    ASSERT_TRUE(reset);
    // A finished reset has a kind of its own on the wire but is read back as a command event, with
    // the words Reset Count in its reason to tell what was done.
    EXPECT_EQ(reset->event.kind, DeviceEventKind::Command);
    EXPECT_EQ(reset->event.nPort, 2);
    EXPECT_TRUE(reset->event.reason.contains(QStringLiteral("Reset Count"))) << reset->event.reason.toStdString();

    const std::optional<FleetReply> done = ParseReplyPayload(ReplyPayload(true));
    ASSERT_TRUE(done);
    EXPECT_TRUE(done->bDone);
    const std::optional<FleetReply> refused = ParseReplyPayload(ReplyPayload(false, QStringLiteral("no such port")));
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->bDone);
    EXPECT_EQ(refused->strReason, QStringLiteral("no such port"));
}

TEST(FleetPayloads, HostilePayloadsAreRefusedWhole)
{
    // Most of the device rows below start from this correct mac, so that they are refused for
    // their own fault and not for naming the wrong device.
    const QByteArray mac = "\"mac\":\"" + kMac + "\"";
    // The name alone is kMaxStatePayload bytes long, so the whole payload is over that limit once
    // the mac and the braces are added.
    const QByteArray huge = "{" + mac + ",\"name\":\"" + QByteArray(kMaxStatePayload, 'x') + "\"}";
    // A port count must be a whole number: text, -1, 49 and 1.5 all fail. The other rows give a
    // flag as a number, a time that is no time, a name of 300 bytes, broken or trailing text, an
    // array as the root and a payload without a mac.
    for (const QByteArray& device :
         {QByteArray("{" + mac + ",\"ports\":\"4\"}"), QByteArray("{" + mac + ",\"ports\":-1}"),
          QByteArray("{" + mac + ",\"ports\":49}"), QByteArray("{" + mac + ",\"ports\":1.5}"),
          QByteArray("{" + mac + ",\"connected\":1}"), QByteArray("{" + mac + ",\"last_seen\":\"yesterday\"}"),
          QByteArray("{" + mac + ",\"name\":\"" + QByteArray(300, 'n') + "\"}"), QByteArray("{" + mac + ","),
          QByteArray("[" + mac + "]"), QByteArray("{\"name\":\"x\"}"), QByteArray("{" + mac + "} trailing"), huge})
        EXPECT_FALSE(ParseDevicePayload(device, kMac)) << device.left(80).toStdString();
    // A mac on its own is accepted. This shows that the other fields are optional and that the
    // rows above did not fail for lacking them.
    EXPECT_TRUE(ParseDevicePayload("{" + mac + "}", kMac));

    // Counters have to fit an unsigned 64-bit number, which rules out -5 and 1e300. A rate of -1
    // is refused too, although the parsed result uses negative values for a missing rate, so a
    // sender cannot pass one in. The last row is well formed but names no port.
    for (const QByteArray& port :
         {QByteArray("{\"port\":1,\"demon\":\"dancing\"}"), QByteArray("{\"port\":1,\"counters\":{\"tx_bytes\":-5}}"),
          QByteArray("{\"port\":1,\"counters\":{\"tx_bytes\":1e300}}"), QByteArray("{\"port\":1,\"counters\":[]}"),
          QByteArray("{\"port\":1,\"rates\":{\"tx_bytes_per_second\":-1}}"),
          QByteArray("{\"port\":1,\"settings\":{\"speed\":\"fast\"}}"), QByteArray("{\"demon\":\"started\"}")})
        EXPECT_FALSE(ParsePortPayload(port, 1)) << port.toStdString();

    for (const QByteArray& status : {QByteArray("{}"), QByteArray("{\"state\":\"asleep\"}"),
                                     QByteArray("{\"state\":\"online\",\"slots\":\"many\"}"), QByteArray("not json")})
        EXPECT_FALSE(ParseStatusPayload(status)) << status.toStdString();
    // The kind alone is not enough: a known kind is still refused when its mac is malformed or its
    // port is 99.
    for (const QByteArray& event :
         {QByteArray("{\"kind\":\"exploded\"}"), QByteArray("{\"kind\":\"lost\",\"mac\":\"AA\"}"),
          QByteArray("{\"kind\":\"lost\",\"port\":99}"), QByteArray("{}")})
        EXPECT_FALSE(ParseEventPayload(event, QStringLiteral("site-a"))) << event.toStdString();
    // The result must be one of the known words; the boolean true does not count as done, and an
    // empty reply is no answer.
    for (const QByteArray& reply :
         {QByteArray("{\"result\":\"maybe\"}"), QByteArray("{\"result\":true}"), QByteArray()})
        EXPECT_FALSE(ParseReplyPayload(reply)) << reply.toStdString();
}

QByteArray Record(bool bTx, const QByteArray& data)
{
    std::uint8_t head[kScopeHeadSize];
    // The head stores the data length in 16 bits, so data must not exceed 65535 bytes or the
    // length would wrap.
    EncodeScopeHead({std::uint8_t(bTx ? 1 : 0), 9, std::uint16_t(data.size()), 1234}, head);
    // The head is copied with an explicit length because it may contain zero bytes, which would
    // end a plain C string early.
    return QByteArray(reinterpret_cast<const char*>(head), kScopeHeadSize) + data;
}

TEST(FleetPayloads, ScopeRecordsAreCutAtTheFirstDamage)
{
    const QByteArray two = Record(true, "READ 0001\r") + Record(false, "OK");
    // An empty payload is complete, and so is a record with no data. In the fourth row the head
    // announces three bytes but only one follows, so just the two records before it are kept. A
    // payload one byte over kMaxRecordsPayload is dropped entirely.
    struct {
        QByteArray payload;
        QByteArray kept;
        bool bDamaged;
    } const cases[] = {
        {two, two, false},
        {{}, {}, false},
        {Record(false, {}), Record(false, {}), false},
        {two + Record(true, "cut").left(kScopeHeadSize + 1), two, true},
        {two + QByteArray(3, '\xff'), two, true},
        {QByteArray(kMaxRecordsPayload + 1, '\0'), {}, true},
    };
    for (const auto& row : cases) {
        // The flag is reset for each row so that a damaged row cannot carry over into the next
        // one.
        bool bDamaged = false;
        EXPECT_EQ(CompleteScopeRecords(row.payload, bDamaged), row.kept) << row.payload.size();
        EXPECT_EQ(bDamaged, row.bDamaged) << row.payload.size();
    }
}

TEST(FleetPayloads, TheTopicsAConsoleTakesAreParsedStrictly)
{
    const QString prefix = QStringLiteral("tavimoor");
    // A row without a kind is a topic to be refused, and its collector and port are then not
    // looked at. Resets and lease requests are refused because consoles send them and do not read
    // them. Ports run from 1 to 48, and 01 is refused so that a port has only one spelling;
    // upper-case hex in the mac is refused likewise.
    struct {
        const char* topic;
        std::optional<FleetTopicKind> kind;
        const char* collector;
        int nPort;
    } const cases[] = {
        {"tavimoor/site-a/status", FleetTopicKind::Status, "site-a", 0},
        {"tavimoor/site-a/events", FleetTopicKind::Events, "site-a", 0},
        {"tavimoor/site-b/devices/00-90-e8-ab-0c-ff", FleetTopicKind::Device, "site-b", 0},
        {"tavimoor/site-b/devices/00-90-e8-ab-0c-ff/ports/48", FleetTopicKind::Port, "site-b", 48},
        {"tavimoor/site-b/devices/00-90-e8-ab-0c-ff/ports/2/scope/records", FleetTopicKind::ScopeRecords, "site-b", 2},
        {"tavimoor/site-b/replies/desk-1", FleetTopicKind::Reply, "site-b", 0},
        {"tavimoor/site-b/devices/00-90-e8-ab-0c-ff/ports/2/reset", std::nullopt, "", 0},
        {"tavimoor/site-b/devices/00-90-e8-ab-0c-ff/ports/2/scope/lease", std::nullopt, "", 0},
        {"tavimoor/site-b/devices/00-90-E8-AB-0C-FF", std::nullopt, "", 0},
        {"tavimoor/site-b/devices/00-90-e8-ab-0c-ff/ports/0", std::nullopt, "", 0},
        {"tavimoor/site-b/devices/00-90-e8-ab-0c-ff/ports/49", std::nullopt, "", 0},
        {"tavimoor/site-b/devices/00-90-e8-ab-0c-ff/ports/01", std::nullopt, "", 0},
        {"tavimoor/site-b/devices/00-90-e8-ab-0c-ff/extra", std::nullopt, "", 0},
        {"tavimoor/site-b/status/extra", std::nullopt, "", 0},
        {"tavimoor/$x/status", std::nullopt, "", 0},
        {"tavimoor//status", std::nullopt, "", 0},
        {"other/site-a/status", std::nullopt, "", 0},
        {"tavimoor/site-a", std::nullopt, "", 0},
        {"tavimoor/\xff\xfe/status", std::nullopt, "", 0},
    };
    for (const auto& row : cases) {
        const std::optional<FleetTopic> topic = ParseFleetTopic(prefix, row.topic);
        // This has to be a fatal check: if a topic were accepted against the table, *row.kind
        // below would read an empty optional.
        ASSERT_EQ(topic.has_value(), row.kind.has_value()) << row.topic;
        if (!topic)
            continue;
        EXPECT_EQ(topic->kind, *row.kind) << row.topic;
        EXPECT_EQ(topic->strCollector, QString::fromUtf8(row.collector)) << row.topic;
        EXPECT_EQ(topic->nPort, row.nPort) << row.topic;
    }
    // The + stands for any one collector, while replies are limited to this console's own id. The
    // # under devices also brings in the reset and lease topics, which is why ParseFleetTopic has
    // to turn those down.
    EXPECT_EQ(FleetFilters(prefix, QStringLiteral("desk-1")), (QList<TopicFilter>{{"tavimoor/+/status", 1},
                                                                                  {"tavimoor/+/devices/#", 0},
                                                                                  {"tavimoor/+/events", 1},
                                                                                  {"tavimoor/+/replies/desk-1", 1}}));
}

} // namespace
