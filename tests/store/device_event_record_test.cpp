// SPDX-License-Identifier: GPL-3.0-or-later
// Device events and identities as store rows and back.

#include "store/device_event_record.h"

#include "devlink/device_text.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Checks that device events and identities survive the conversion to store rows and back. Event
// builds a base event that the first test completes for each kind, converts with StoredEventOf and
// DeviceEventOf, and compares field by field. The second test takes a DeviceInfo through
// RegistryDeviceOf and DeviceInfoOf, then spoils copies of the row to see which values are clipped
// and which make the row refused.
DeviceEvent Event(DeviceEventKind kind)
{
    DeviceEvent event;
    event.kind = kind;
    // The odd 123 milliseconds would show a conversion that rounds to whole seconds.
    event.time = QDateTime::fromMSecsSinceEpoch(1766080000123);
    event.mac = "00-90-e8-00-00-01";
    // The explicit length keeps the NUL and the byte after it, which is not valid UTF-8; from the
    // bare literal the name would end at the N.
    event.name = QByteArray("N\0\xFF", 3);
    event.group = "Plant-A";
    event.ip = "10.0.0.1";
    event.peer = QStringLiteral("10.0.0.1:5000");
    return event;
}

TEST(DeviceEventRecord, ListedEventsRoundTripWithWhatCompletesTheirKind)
{
    // The events built here carry values the base event lacks. The loop compares every field for
    // every kind, so a value that is dropped, or turns up under a kind that has none, fails the
    // test.
    DeviceEvent duplicate = Event(DeviceEventKind::DuplicateMac);
    duplicate.earlierPeer = QStringLiteral("[fd00::1]:4000");
    DeviceEvent group = Event(DeviceEventKind::GroupChanged);
    // A lone E9 byte is not valid UTF-8, so the previous group has to travel as raw bytes and not
    // as decoded text.
    group.previous = QByteArray("Old\xE9", 4);
    DeviceEvent address = Event(DeviceEventKind::AddressChanged);
    address.previous = "10.0.0.9";
    DeviceEvent demon = Event(DeviceEventKind::DemonStatus);
    demon.nPort = 48;
    demon.demonStatus = 2;
    DeviceEvent refused = Event(DeviceEventKind::Refused);
    // Emptied so that the round trip also covers an event with neither MAC nor name.
    refused.mac.clear();
    refused.name.clear();
    refused.refusal = RefusalReason::IdentifyTimeout;
    const std::pair<DeviceEvent, const char*> cases[] = {
        {Event(DeviceEventKind::Connected), "connected"},
        {Event(DeviceEventKind::Returned), "returned"},
        {Event(DeviceEventKind::Lost), "lost"},
        {duplicate, "duplicate_mac"},
        {group, "group_changed"},
        {address, "address_changed"},
        {demon, "demon_status"},
        {refused, "refused"},
    };
    for (const auto& [event, word] : cases) {
        SCOPED_TRACE(word);
        const auto stored = StoredEventOf(event);
        // Must be an ASSERT, because the optional is dereferenced right after it.
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->kind, QByteArray(word));
        EXPECT_EQ(stored->timeMs, 1766080000123);
        const auto back = DeviceEventOf(*stored);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->kind, event.kind);
        EXPECT_EQ(back->time, event.time);
        EXPECT_EQ(back->mac, event.mac);
        EXPECT_EQ(back->name, event.name);
        EXPECT_EQ(back->group, event.group);
        EXPECT_EQ(back->ip, event.ip);
        EXPECT_EQ(back->peer, event.peer);
        EXPECT_EQ(back->earlierPeer, event.earlierPeer);
        EXPECT_EQ(back->previous, event.previous);
        EXPECT_EQ(back->nPort, event.nPort);
        EXPECT_EQ(back->demonStatus, event.demonStatus);
        EXPECT_EQ(back->refusal, event.refusal);
    }
    // These two kinds have no stored form: the conversion yields no row at all.
    EXPECT_FALSE(StoredEventOf(Event(DeviceEventKind::Updated)).has_value());
    EXPECT_FALSE(StoredEventOf(Event(DeviceEventKind::ActivePorts)).has_value());
    StoredEvent unknown = *StoredEventOf(Event(DeviceEventKind::Lost));
    // A kind word that is not known makes the whole row unreadable; it is not mapped to some
    // default kind.
    unknown.kind = "rebooted";
    EXPECT_FALSE(DeviceEventOf(unknown).has_value());
}

TEST(DeviceEventRecord, IdentitiesRoundTripAndBadRowsAreRefused)
{
    DeviceInfo info{};
    const std::uint8_t mac[6] = {0x00, 0x90, 0xE8, 0xAB, 0xCD, 0xEF};
    std::memcpy(info.mac, mac, 6);
    std::memset(info.name, '"', sizeof info.name); // fills its field, no NUL
    std::strcpy(info.group, "Plant-A");
    const std::uint8_t ip[4] = {192, 168, 1, 250};
    std::memcpy(info.ip, ip, 4);
    info.portCount = 16;
    // Above 2147483647, so passing through a signed 32-bit value would turn it negative.
    info.startingTime = 4000000001u;

    const RegistryDevice device = RegistryDeviceOf(info);
    EXPECT_EQ(device.mac, QByteArray("00-90-e8-ab-cd-ef"));
    // With no NUL in the field, reading has to stop at the field's width and not run on into the
    // next member.
    EXPECT_EQ(device.name, QByteArray(kNameWidth, '"'));
    EXPECT_EQ(device.ip, QByteArray("192.168.1.250"));
    const auto back = DeviceInfoOf(device);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(MacText(*back), MacText(info));
    EXPECT_EQ(FieldBytes(back->name, kNameWidth), FieldBytes(info.name, kNameWidth));
    EXPECT_EQ(FieldBytes(back->group, kNameWidth), QByteArray("Plant-A"));
    EXPECT_EQ(IpText(back->ip), QByteArray("192.168.1.250"));
    EXPECT_EQ(back->portCount, 16);
    EXPECT_EQ(back->startingTime, 4000000001u);

    RegistryDevice longName = device;
    longName.name = QByteArray(100, 'n'); // a row edited by hand
    // Oversized values do not refuse the row: the name is cut to kNameWidth and the 1000 ports to
    // kMaxPorts.
    longName.nPortCount = 1000;
    const auto clipped = DeviceInfoOf(longName);
    ASSERT_TRUE(clipped.has_value());
    EXPECT_EQ(FieldBytes(clipped->name, kNameWidth), QByteArray(kNameWidth, 'n'));
    EXPECT_EQ(clipped->portCount, kMaxPorts);

    // Empty, one group short, a digit that is not hexadecimal, and misplaced dashes. The last has
    // the 17 characters of a proper MAC, so a check of the length alone would accept it.
    for (const char* badMac : {"", "00-90-e8-ab-cd", "00-90-e8-ab-cd-eg", "0-90-e8-ab-cd-ef0"}) {
        RegistryDevice bad = device;
        bad.mac = badMac;
        EXPECT_FALSE(DeviceInfoOf(bad).has_value()) << badMac;
    }
    // Empty, one part short, a part above 255, and parts that are not numbers. Unlike an oversized
    // name, a bad address refuses the row.
    for (const char* badIp : {"", "10.0.0", "10.0.0.256", "a.b.c.d"}) {
        RegistryDevice bad = device;
        bad.ip = badIp;
        EXPECT_FALSE(DeviceInfoOf(bad).has_value()) << badIp;
    }
}

} // namespace
