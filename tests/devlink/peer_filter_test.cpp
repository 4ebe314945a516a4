// SPDX-License-Identifier: GPL-3.0-or-later
// The list of hosts devices may connect from.

#include "devlink/peer_filter.h"

#include <gtest/gtest.h>

// Parses host lists into a CPeerFilter and asks the filter about single addresses. Parse returns
// no value for a bad list and names the offending entry through its second argument, so each test
// checks has_value before using the filter. The cases run from plain syntax through prefix
// matching to IPv4 peers written in IPv6 form.
TEST(PeerFilter, ParsesAddressesAndNetworksAndNamesTheFirstBadEntry)
{
    struct Case {
        const char* szText;
        bool bValid;
        const char* szBad;
    };
    const Case cases[] = {
        {"", true, ""},
        {"  ", true, ""},
        {"192.168.1.0/24, 10.0.0.7;fd00::/8  ::1", true, ""},
        {"10.0.0.0/33", false, "10.0.0.0/33"},
        {"10.0.0.7, devices.example", false, "devices.example"},
        {"10.0.0.256", false, "10.0.0.256"},
        {"fe80::1%eth0", false, "fe80::1%eth0"},
        {"10.0.0.0/", false, "10.0.0.0/"},
        {"127.0.0.2 /24", false, "127.0.0.2 /24"},
        {"10.0.0.1, 127.0.0.0/ 8", false, "127.0.0.0/ 8"},
        {"10.0.0.1 / 8", false, "10.0.0.1 / 8"},
        {"127.0.0.2,127.0.0.3", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szText);
        QString strBad;
        const auto filter = CPeerFilter::Parse(QString::fromLatin1(c.szText), &strBad);
        EXPECT_EQ(filter.has_value(), c.bValid);
        EXPECT_EQ(strBad, QString::fromLatin1(c.szBad));
    }
}

TEST(PeerFilter, AcceptsOnlyPeersInTheListedNetworks)
{
    const auto filter = CPeerFilter::Parse(QStringLiteral("192.168.1.0/24, 10.0.0.7, fd00::/8"));
    ASSERT_TRUE(filter.has_value());
    struct Case {
        const char* szPeer;
        bool bAccepted;
    };
    const Case cases[] = {
        {"192.168.1.200", true},
        {"192.168.2.1", false},
        {"10.0.0.7", true},
        {"10.0.0.8", false},
        {"fd12:3456::1", true},
        {"fe80::1", false},
        {"::ffff:192.168.1.9", true}, // an IPv4 peer on the
                                      // dual-stack socket
        {"::ffff:10.0.0.8", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(filter->Accepts(QHostAddress(QString::fromLatin1(c.szPeer))), c.bAccepted) << c.szPeer;

    // An empty list means no restriction, not that everyone is refused.
    const auto any = CPeerFilter::Parse(QString());
    ASSERT_TRUE(any.has_value());
    EXPECT_TRUE(any->AcceptsAny());
    EXPECT_TRUE(any->Accepts(QHostAddress(QStringLiteral("203.0.113.5"))));
}

TEST(PeerFilter, MappedEntriesAndWholeIpv6RangesTakeIpv4PeersInEitherForm)
{
    struct Case {
        const char* szList;
        const char* szPeer;
        bool bAccepted;
    };
    const Case cases[] = {
        {"::ffff:127.0.0.2", "127.0.0.2", true},    {"::ffff:127.0.0.2", "::ffff:127.0.0.2", true},
        {"::ffff:127.0.0.2", "127.0.0.3", false},   {"::ffff:10.0.0.0/104", "10.200.0.1", true},
        {"::ffff:10.0.0.0/104", "11.0.0.1", false}, {"::ffff:0:0/96", "192.0.2.1", true},
        {"::ffff:0:0/96", "2001:db8::1", false},    {"::/0", "192.0.2.1", true},
        {"10.0.0.0/8", "::ffff:10.1.2.3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.szList) + " / " + c.szPeer);
        const auto filter = CPeerFilter::Parse(QString::fromLatin1(c.szList));
        ASSERT_TRUE(filter.has_value());
        EXPECT_EQ(filter->Accepts(QHostAddress(QString::fromLatin1(c.szPeer))), c.bAccepted);
    }
}
