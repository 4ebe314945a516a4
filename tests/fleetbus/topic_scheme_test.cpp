// SPDX-License-Identifier: GPL-3.0-or-later
// Topic names of the fleet broker and the strict parsing of command topics.

#include "fleetbus/topic_scheme.h"

#include <gtest/gtest.h>

namespace {

// Fixes the exact topic strings under a collector's root and the rules for reading them back.
// Builders are first compared with literal text, and their results are then given to the parsers,
// so both directions are held to one scheme. The refusal lists matter as much as the accepted
// cases: they set the limits for ports, MAC spelling, wildcards and foreign collectors. The tests
// share two constants and no changing state, so they can run in any order.
const TopicRoot kRoot{QStringLiteral("tavimoor"), QStringLiteral("site-a")};
// Lower case with dashes is the form the parser accepts; upper case and colons are in the refused
// list below.
const QByteArray kMac = "00-90-e8-01-02-0a";

TEST(TopicScheme, TopicsFollowTheScheme)
{
    EXPECT_EQ(StatusTopic(kRoot), "tavimoor/site-a/status");
    EXPECT_EQ(EventsTopic(kRoot), "tavimoor/site-a/events");
    EXPECT_EQ(DeviceTopic(kRoot, kMac), "tavimoor/site-a/devices/00-90-e8-01-02-0a");
    EXPECT_EQ(PortTopic(kRoot, kMac, 12), "tavimoor/site-a/devices/00-90-e8-01-02-0a/ports/12");
    EXPECT_EQ(ResetTopic(kRoot, kMac, 1), "tavimoor/site-a/devices/00-90-e8-01-02-0a/ports/1/reset");
    EXPECT_EQ(ScopeLeaseTopic(kRoot, kMac, 3), "tavimoor/site-a/devices/00-90-e8-01-02-0a/ports/3/scope/lease");
    EXPECT_EQ(ScopeRecordsTopic(kRoot, kMac, 3), "tavimoor/site-a/devices/00-90-e8-01-02-0a/ports/3/scope/records");
    EXPECT_EQ(ResetFilter(kRoot), "tavimoor/site-a/devices/+/ports/+/reset");
    EXPECT_EQ(ScopeLeaseFilter(kRoot), "tavimoor/site-a/devices/+/ports/+/scope/lease");
    // The # covers further levels too, which replies such as console-1/42 need; a + would stop
    // after one.
    EXPECT_EQ(ReplyFilter(kRoot), "tavimoor/site-a/replies/#");
    // A collector id in UTF-8 stays one level.
    const TopicRoot utf8{QStringLiteral("tavimoor"), QStringLiteral("Halle-Süd")};
    // The umlaut is the two bytes c3 bc in UTF-8. The literal is split after them because d is a
    // hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(StatusTopic(utf8), QByteArray("tavimoor/Halle-S\xc3\xbc") + "d/status");
}

TEST(TopicScheme, TopicLevelsAreChecked)
{
    for (const char* good : {"tavimoor", "site-a", "host.example.org", "a b"})
        EXPECT_TRUE(IsValidTopicLevel(QString::fromUtf8(good))) << good;
    // Refused are the empty level, the separator, both MQTT wildcards, a leading dollar sign,
    // which brokers use for topics of their own, and control characters (a tab and byte 1).
    for (const char* bad : {"", "a/b", "a+", "#", "$SYS", "tab\there", "nul\x01"})
        EXPECT_FALSE(IsValidTopicLevel(QString::fromUtf8(bad))) << bad;
    // The limit lies between these two: 64 characters are the longest level accepted, 65 the first
    // length refused.
    EXPECT_FALSE(IsValidTopicLevel(QString(65, QLatin1Char('x'))));
    EXPECT_TRUE(IsValidTopicLevel(QString(64, QLatin1Char('x'))));
}

TEST(TopicScheme, CommandTopicsOfThisCollectorAreParsed)
{
    // Port 48 is the highest accepted; 49 is refused in the next test.
    const auto reset = ParseCommandTopic(kRoot, ResetTopic(kRoot, kMac, 48));
    // An assertion that ends the test, as the lines below dereference the result.
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->kind, CommandKind::Reset);
    EXPECT_EQ(reset->macText, kMac);
    EXPECT_EQ(reset->nPort, 48);
    const auto lease = ParseCommandTopic(kRoot, ScopeLeaseTopic(kRoot, kMac, 7));
    ASSERT_TRUE(lease);
    EXPECT_EQ(lease->kind, CommandKind::ScopeLease);
    EXPECT_EQ(lease->nPort, 7);
}

TEST(TopicScheme, MalformedCommandTopicsAreRefused)
{
    // The first entries are valid reset commands but for one detail, so a parser that skips that
    // one check fails on a line that names it.
    const char* const refused[] = {
        "tavimoor/site-b/devices/00-90-e8-01-02-0a/ports/1/reset",   // another collector
        "tavimoor/site-a-x/devices/00-90-e8-01-02-0a/ports/1/reset", // a longer id
        "tavimoor/site-a/devices/00-90-E8-01-02-0A/ports/1/reset",   // upper case MAC
        "tavimoor/site-a/devices/00-90-e8-01-02/ports/1/reset",      // short MAC
        "tavimoor/site-a/devices/00:90:e8:01:02:0a/ports/1/reset",   // other separators
        "tavimoor/site-a/devices/+/ports/1/reset",                   // a wildcard
        "tavimoor/site-a/devices/00-90-e8-01-02-0a/ports/0/reset",   // port 0
        "tavimoor/site-a/devices/00-90-e8-01-02-0a/ports/49/reset",  // past the last port
        "tavimoor/site-a/devices/00-90-e8-01-02-0a/ports/01/reset",  // a leading zero
        "tavimoor/site-a/devices/00-90-e8-01-02-0a/ports/-1/reset",  // a sign
        "tavimoor/site-a/devices/00-90-e8-01-02-0a/ports/1/reset/x", // an extra level
        "tavimoor/site-a/devices/00-90-e8-01-02-0a/ports/1/scope",   // a missing level
        "tavimoor/site-a/devices/00-90-e8-01-02-0a/ports/1/records", // not a command
        "tavimoor/site-a/devices/00-90-e8-01-02-0a/port/1/reset",    // misspelt
        "tavimoor/site-a/devices/00-90-e8-01-02-0a/ports//reset",    // an empty level
        "tavimoor/site-a/status",
        "",
    };
    for (const char* topic : refused)
        EXPECT_FALSE(ParseCommandTopic(kRoot, topic)) << topic;
}

TEST(TopicScheme, RetainedStateTopicsNameTheirDevice)
{
    // A + matches exactly one level, so the device filter does not reach the ports and a second
    // one is needed. Neither matches the deeper reset and scope topics.
    EXPECT_EQ(DeviceStateFilters(kRoot),
              (QList<QByteArray>{"tavimoor/site-a/devices/+", "tavimoor/site-a/devices/+/ports/+"}));
    EXPECT_EQ(StateTopicMac(kRoot, DeviceTopic(kRoot, kMac)), kMac);
    EXPECT_EQ(StateTopicMac(kRoot, PortTopic(kRoot, kMac, 48)), kMac);
    // None of these is a device's state: scope records and commands below a port, port 49, a path
    // that ends at ports, a device level that is no MAC, another collector, and the collector's
    // own status, which names no device.
    for (const QByteArray& other :
         {ScopeRecordsTopic(kRoot, kMac, 1), ResetTopic(kRoot, kMac, 1),
          QByteArray("tavimoor/site-a/devices/00-90-e8-01-02-0a/ports/49"),
          QByteArray("tavimoor/site-a/devices/00-90-e8-01-02-0a/ports"), QByteArray("tavimoor/site-a/devices/x"),
          QByteArray("tavimoor/site-b/devices/") + kMac, StatusTopic(kRoot)})
        EXPECT_FALSE(StateTopicMac(kRoot, other)) << other.toStdString();
}

TEST(TopicScheme, RepliesGoOnlyUnderTheCollectorsRepliesLevel)
{
    // One level below replies is enough, and more are allowed.
    EXPECT_TRUE(IsAllowedReplyTopic(kRoot, "tavimoor/site-a/replies/console-1"));
    EXPECT_TRUE(IsAllowedReplyTopic(kRoot, "tavimoor/site-a/replies/console-1/42"));
    // Refused are a missing or empty level after replies, topics outside this collector's replies,
    // wildcards, which MQTT does not allow in a published topic, and the byte ff, which never
    // occurs in UTF-8.
    for (const char* bad : {"tavimoor/site-a/replies/", "tavimoor/site-a/replies", "tavimoor/site-a/status",
                            "tavimoor/site-b/replies/x", "tavimoor/site-a/replies/+", "tavimoor/site-a/replies/#",
                            "tavimoor/site-a/replies/a//b", "other/topic", "tavimoor/site-a/replies/\xff"})
        EXPECT_FALSE(IsAllowedReplyTopic(kRoot, bad)) << bad;
}

} // namespace
