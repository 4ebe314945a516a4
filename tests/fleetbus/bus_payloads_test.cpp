// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON payloads: valid UTF-8 JSON whatever bytes a device sends, times
// with their offset, exact 64-bit counters, and the lease requests taken.

#include "devlink/device_text.h"
#include "fleetbus/bus_payloads.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// These tests run the payload builders on hand-filled records and read the output back through one
// helper, which checks the bytes as UTF-8 first and as JSON second. A failed check in that helper
// is recorded but does not stop the test, and bytes that do not parse come back as an empty
// object, so the field comparisons after it fail as well. Lease requests go the other way: literal
// JSON is handed to the parser, which yields a value or nothing. No state is carried from one test
// to the next.
QJsonObject Parse(const QByteArray& json)
{
    // In stateless mode a multi-byte character cut off at the end counts as an error instead of
    // being held for a next chunk. The decoded text is thrown away because only hasError(), which
    // is known after decoding, matters here.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)utf8.decode(json);
    EXPECT_FALSE(utf8.hasError()) << json.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    return document.object();
}

DeviceInfo MakeInfo(const char* name, const char* group, const char* location)
{
    // Zeroing the record first gives every field not set below a defined value. strncpy then
    // copies at most kNameWidth bytes and fills the rest of that width with zeros when the text is
    // shorter.
    DeviceInfo info{};
    const std::uint8_t mac[6] = {0x00, 0x90, 0xE8, 0xAB, 0x0C, 0xFF};
    std::memcpy(info.mac, mac, 6);
    std::strncpy(info.name, name, kNameWidth);
    std::strncpy(info.group, group, kNameWidth);
    std::strncpy(info.location, location, kNameWidth);
    const std::uint8_t ip[4] = {10, 1, 2, 250};
    std::memcpy(info.ip, ip, 4);
    info.portCount = 4;
    // In seconds since 1970 this is 2023-11-14 22:13:20 UTC, the text the device test expects as
    // starting_time.
    info.startingTime = 1700000000;
    return info;
}

TEST(BusPayloads, TimesCarryTheirOffset)
{
    const QDate date(2026, 3, 1);
    const QTime time(14, 30, 5, 250);
    EXPECT_EQ(Rfc3339Text(QDateTime(date, time, Qt::OffsetFromUTC, 3600)),
              QStringLiteral("2026-03-01T14:30:05.250+01:00"));
    // The offset is -(18000 + 1800) = -19800 seconds. The sign covers hours and minutes together,
    // so the result is -05:30 and not -04:30.
    EXPECT_EQ(Rfc3339Text(QDateTime(date, time, Qt::OffsetFromUTC, -(5 * 3600 + 30 * 60))),
              QStringLiteral("2026-03-01T14:30:05.250-05:30"));
    // UTC is written as a numeric +00:00 and not as Z, so every time in these payloads has the
    // same shape.
    EXPECT_EQ(Rfc3339Text(QDateTime(date, time, Qt::UTC)), QStringLiteral("2026-03-01T14:30:05.250+00:00"));
    // The same moment read back.
    const QDateTime local = QDateTime::currentDateTime();
    // Both sides are compared as milliseconds since the epoch, so the check holds in whatever time
    // zone the test runs and fails if the milliseconds are lost.
    EXPECT_EQ(QDateTime::fromString(Rfc3339Text(local), Qt::ISODateWithMs).toMSecsSinceEpoch(),
              local.toMSecsSinceEpoch());
}

TEST(BusPayloads, DeviceTextsOfAnyBytesBecomeValidJson)
{
    // A quote, a backslash and a control byte; Latin-1 that is not UTF-8;
    // valid UTF-8 with a character JSON writers like to mangle.
    const DeviceInfo info = MakeInfo("Press \"A\\1\"\x01", "M\xfcnchen",
                                     "Halle S\xc3\xbc"
                                     "d \xe2\x80\xa8");
    DeviceState state;
    // The state holds a pointer to the record, so info has to outlive each DevicePayload call made
    // with this state.
    state.pInfo = &info;
    state.nActivePorts = 3;
    state.bConnected = true;
    state.strPeer = QStringLiteral("10.1.2.250:50123");
    state.lastSeen = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const QJsonObject device = Parse(DevicePayload(state));
    EXPECT_EQ(device.value(QStringLiteral("mac")).toString(), QStringLiteral("00-90-e8-ab-0c-ff"));
    // The expected name is taken from DisplayText, so this checks that the payload shows the same
    // text as that function, whatever it makes of the control byte.
    EXPECT_EQ(device.value(QStringLiteral("name")).toString(), DisplayText("Press \"A\\1\"\x01"));
    // The byte 0xFC cannot occur in UTF-8, so the group is taken as Latin-1, and its u-umlaut
    // comes out as the UTF-8 pair C3 BC.
    EXPECT_EQ(device.value(QStringLiteral("group")).toString(), QString::fromUtf8("M\xc3\xbcnchen"));
    // This text was valid UTF-8 already and must pass unchanged, including the line separator
    // U+2028 at its end. The literal is split because d is a hex digit and would otherwise be read
    // as part of the \xbc escape.
    EXPECT_EQ(device.value(QStringLiteral("location")).toString(), QString::fromUtf8("Halle S\xc3\xbc"
                                                                                     "d \xe2\x80\xa8"));
    EXPECT_EQ(device.value(QStringLiteral("ip")).toString(), QStringLiteral("10.1.2.250"));
    EXPECT_EQ(device.value(QStringLiteral("ports")).toInt(), 4);
    EXPECT_EQ(device.value(QStringLiteral("active_ports")).toInt(), 3);
    EXPECT_TRUE(device.value(QStringLiteral("connected")).toBool());
    EXPECT_EQ(device.value(QStringLiteral("peer")).toString(), QStringLiteral("10.1.2.250:50123"));
    EXPECT_EQ(device.value(QStringLiteral("starting_time")).toString(),
              QStringLiteral("2023-11-14T22:13:20.000+00:00"));
    EXPECT_EQ(device.value(QStringLiteral("last_seen")).toString(), QStringLiteral("2026-01-02T03:04:05.000+00:00"));
    // A time that was never set is written as an explicit null. The key has to be present, since
    // isNull() is false for the undefined value that a missing key gives.
    EXPECT_TRUE(device.value(QStringLiteral("lost_since")).isNull());
    EXPECT_FALSE(device.value(QStringLiteral("model")).toString().isEmpty());

    // The same state now describes a lost device: an empty peer must turn into null, while the
    // lost time, null before, becomes a text.
    state.bConnected = false;
    state.strPeer.clear();
    state.lostSince = state.lastSeen;
    const QJsonObject lost = Parse(DevicePayload(state));
    EXPECT_FALSE(lost.value(QStringLiteral("connected")).toBool());
    EXPECT_TRUE(lost.value(QStringLiteral("peer")).isNull());
    EXPECT_EQ(lost.value(QStringLiteral("lost_since")).toString(), QStringLiteral("2026-01-02T03:04:05.000+00:00"));
}

TEST(BusPayloads, PortCountersAreExactAndUnknownPortsSaySo)
{
    PortConfig config{};
    // The byte 0xFF never occurs in UTF-8, so this name must be read as Latin-1.
    std::strncpy(config.name, "Feeder\xff", kPortNameWidth);
    config.speed = 115200;
    PortState port;
    port.nPort = 2;
    port.pConfig = &config;
    port.bKnown = true;
    port.demonStatus = 2;
    // 2^40 + 1 is 1099511627777; the odd last digit shows up any rounding. The received count
    // below is 2^32, which would become 0 if cut to 32 bits.
    port.counters.txBytes = (quint64(1) << 40) + 1;
    port.counters.rxBytes = 4294967296ULL;
    port.counters.rxOverrun = 7;
    // Only the transmit rate is set; the receive rate keeps its default, which must be published
    // as null and not as a rate of zero.
    port.dTxRate = 1500;
    const QByteArray json = PortPayload(port);
    // The digits are looked for in the raw bytes, so a number written in exponent form fails here
    // even if a JSON reader would accept it.
    EXPECT_TRUE(json.contains("\"tx_bytes\":1099511627777")) << json.toStdString();
    const QJsonObject object = Parse(json);
    EXPECT_EQ(object.value(QStringLiteral("port")).toInt(), 2);
    EXPECT_EQ(object.value(QStringLiteral("demon")).toString(), QStringLiteral("started"));
    const QJsonObject counters = object.value(QStringLiteral("counters")).toObject();
    EXPECT_EQ(counters.value(QStringLiteral("rx_bytes")).toInteger(), 4294967296LL);
    EXPECT_EQ(counters.value(QStringLiteral("rx_overrun")).toInteger(), 7);
    const QJsonObject rates = object.value(QStringLiteral("rates")).toObject();
    EXPECT_EQ(rates.value(QStringLiteral("tx_bytes_per_second")).toDouble(), 1500);
    EXPECT_TRUE(rates.value(QStringLiteral("rx_bytes_per_second")).isNull());
    const QJsonObject settings = object.value(QStringLiteral("settings")).toObject();
    EXPECT_EQ(settings.value(QStringLiteral("name")).toString(), QString::fromLatin1("Feeder\xff"));
    EXPECT_EQ(settings.value(QStringLiteral("speed")).toInt(), 115200);

    // Only the port number is set. The counters and settings must then be left out altogether:
    // contains() would still be true for a key holding null.
    PortState unknown;
    unknown.nPort = 1;
    const QJsonObject bare = Parse(PortPayload(unknown));
    EXPECT_EQ(bare.value(QStringLiteral("demon")).toString(), QStringLiteral("unknown"));
    EXPECT_FALSE(bare.contains(QStringLiteral("counters")));
    EXPECT_FALSE(bare.contains(QStringLiteral("settings")));
}

TEST(BusPayloads, EventsNameTheirKindAndWhatChanged)
{
    DeviceEvent event;
    event.kind = DeviceEventKind::DuplicateMac;
    event.time = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::OffsetFromUTC, 7200);
    event.mac = "00-90-e8-ab-0c-ff";
    event.name = "Gate\xe9";
    event.peer = QStringLiteral("10.0.0.2:4001");
    event.earlierPeer = QStringLiteral("10.0.0.1:4001");
    const QJsonObject duplicate = Parse(EventPayload(event));
    EXPECT_EQ(duplicate.value(QStringLiteral("kind")).toString(), QStringLiteral("duplicate_mac"));
    EXPECT_EQ(duplicate.value(QStringLiteral("time")).toString(), QStringLiteral("2026-05-06T07:08:09.000+02:00"));
    EXPECT_EQ(duplicate.value(QStringLiteral("name")).toString(), QString::fromLatin1("Gate\xe9"));
    EXPECT_EQ(duplicate.value(QStringLiteral("earlier_peer")).toString(), QStringLiteral("10.0.0.1:4001"));

    // The event is reused, so the peers and name of the duplicate stay set while the kind and the
    // previous group change.
    event.kind = DeviceEventKind::GroupChanged;
    event.previous = "Old\xff";
    EXPECT_EQ(Parse(EventPayload(event)).value(QStringLiteral("previous")).toString(), QString::fromLatin1("Old\xff"));
    event.kind = DeviceEventKind::Lost;
    EXPECT_EQ(Parse(EventPayload(event)).value(QStringLiteral("kind")).toString(), QStringLiteral("lost"));

    const QJsonObject reset = Parse(ResetDoneEventPayload(event.time, event.mac, 3));
    EXPECT_EQ(reset.value(QStringLiteral("kind")).toString(), QStringLiteral("reset_done"));
    EXPECT_EQ(reset.value(QStringLiteral("port")).toInt(), 3);
}

TEST(BusPayloads, RepliesSayDoneOrWhyNot)
{
    // This compares exact bytes, so added whitespace or an empty reason key would break it.
    EXPECT_EQ(ReplyPayload(true), "{\"result\":\"done\"}");
    const QJsonObject refused = Parse(ReplyPayload(false, QStringLiteral("no such port")));
    EXPECT_EQ(refused.value(QStringLiteral("result")).toString(), QStringLiteral("refused"));
    EXPECT_EQ(refused.value(QStringLiteral("reason")).toString(), QStringLiteral("no such port"));
    EXPECT_EQ(Parse(OfflineStatusPayload()).value(QStringLiteral("state")).toString(), QStringLiteral("offline"));
}

TEST(BusPayloads, LeaseRequestsAreTakenOnlyWhenWellFormed)
{
    const auto lease = ParseLeasePayload(R"({"holder":"desk-3"})");
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->strHolder, QStringLiteral("desk-3"));
    // A request without a release key asks for the lease; only an explicit true gives it up.
    EXPECT_FALSE(lease->bRelease);
    const auto release = ParseLeasePayload(R"({"holder":"desk-3","release":true})");
    ASSERT_TRUE(release);
    EXPECT_TRUE(release->bRelease);
    // A holder of 129 characters is too long, although the JSON around it is well formed.
    const QByteArray longHolder = "{\"holder\":\"" + QByteArray(129, 'x') + "\"}";
    // The rows cover no input, roots that are not objects, a holder that is missing, empty or a
    // number, a release flag given as text, an unclosed object, the overlong holder and 2000
    // blanks. The parser must return nothing for each of them instead of filling in a default.
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("null"), QByteArray("[]"), QByteArray("{}"), QByteArray(R"({"holder":""})"),
          QByteArray(R"({"holder":7})"), QByteArray(R"({"holder":"a","release":"yes"})"),
          QByteArray("{\"holder\":\"a\""), longHolder, QByteArray(2000, ' ')})
        EXPECT_FALSE(ParseLeasePayload(bad)) << bad.toStdString();
}

} // namespace
