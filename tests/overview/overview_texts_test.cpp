// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of a device's row in the group overview list.

#include "devlink/device_text.h"
#include "overview/overview_texts.h"
#include "platform/core/calendar_text.h"
#include "support/test_peer.h"

#include <QDateTime>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Checks the text helpers on their own, without a window or a connection. ModelLabel and
// StartingTimeText are called directly, while DeviceRowTexts gets a DeviceInfo that is built by
// MakeDeviceInfo and then patched field by field, so that one row combines ordinary, unknown and
// unterminated values.
TEST(OverviewTexts, ModelLabelByPortCount)
{
    const std::pair<int, const char*> cases[] = {{1, "NX-A"},    {4, "NX-B"},     {16, "NX-C"},
                                                 {32, "NX-D"},   {0, "unknown"},  {2, "unknown"},
                                                 {8, "unknown"}, {48, "unknown"}, {255, "unknown"}};
    for (const auto& [nPorts, szLabel] : cases)
        EXPECT_EQ(ModelLabel(std::uint8_t(nPorts)), QByteArray(szLabel)) << nPorts;
}

TEST(OverviewTexts, StartingTimeIsLocalCalendarText)
{
    for (std::uint32_t dwSeconds : {0u, 1072963800u, 0x7FFFFFFFu}) {
        const QByteArray text = StartingTimeText(dwSeconds);
        EXPECT_EQ(text, CalendarText(QDateTime::fromSecsSinceEpoch(dwSeconds).toLocalTime()));
        // The length is the same for the epoch and for 0x7FFFFFFF, so the text has a fixed width.
        EXPECT_EQ(text.size(), 24);
    }
}

TEST(OverviewTexts, StartingTimeNegativeAsSigned32BitIsUnknown)
{
    // 0x80000000 is the first value with the top bit set: read as signed it is -2147483648, one
    // step past the last valid time tested above.
    for (std::uint32_t dwSeconds : {0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(StartingTimeText(dwSeconds), QByteArray("unknown"));
}

TEST(OverviewTexts, RowTextsOfADevice)
{
    DeviceInfo info = MakeDeviceInfo(0x2a, "Press 7", "Hall", 16);
    // Six bytes are the five characters and the closing NUL.
    std::memcpy(info.location, "Bay 3", 6);
    const std::uint8_t ip[4] = {10, 0, 0, 5};
    std::memcpy(info.ip, ip, 4);
    info.startingTime = 0xFFFFFFFFu;
    const auto texts = DeviceRowTexts(info, 3);
    EXPECT_EQ(texts[0], QStringLiteral("Press 7"));
    EXPECT_EQ(texts[1], QStringLiteral("Bay 3"));
    EXPECT_EQ(texts[2], QStringLiteral("10.0.0.5"));
    EXPECT_EQ(texts[3], QString::fromLatin1(MacText(info)));
    EXPECT_EQ(texts[4], QStringLiteral("unknown"));
    EXPECT_EQ(texts[5], QStringLiteral("NX-C"));
    EXPECT_EQ(texts[6], QStringLiteral("3"));
}

TEST(OverviewTexts, NameOfThirtyTwoBytesWithoutNulShowsWhole)
{
    DeviceInfo info = MakeDeviceInfo(1, "", "", 1);
    // No NUL is left in the field, so the reader has to stop at kNameWidth by itself.
    std::memset(info.name, 'N', kNameWidth);
    EXPECT_EQ(DeviceRowTexts(info, 0)[0], QString(kNameWidth, QLatin1Char('N')));
}

} // namespace
