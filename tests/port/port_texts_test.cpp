// SPDX-License-Identifier: GPL-3.0-or-later
// Column texts of the port lists and the suggested demon log file name.

#include "port/demon_log_name.h"
#include "port/port_column_texts.h"

#include <gtest/gtest.h>

// Pins the byte-to-text conversions behind the port lists and the file name proposed for a demon
// log. Each test feeds fixed inputs to free functions and compares the returned bytes exactly, so
// a changed wording or fallback shows up here. No window or device takes part.
TEST(PortColumnTexts, InterfaceAndProtocolBytes)
{
    // The whole byte has to match: 0x01 has the upper half of RS232, yet its low bit makes it
    // Unknown.
    const std::pair<int, const char*> interfaces[] = {{0x00, "RS232"},   {0x10, "RS422"},   {0x20, "RS485"},
                                                      {0x30, "Unknown"}, {0x01, "Unknown"}, {0xFF, "Unknown"}};
    for (const auto& [byte, text] : interfaces)
        EXPECT_EQ(InterfaceText(std::uint8_t(byte)), QByteArray(text)) << byte;
    const char* protocols[] = {"passive", "active", "telnet", "COM", "TTY", "Link", "Unknown"};
    for (int p = 0; p < 7; ++p)
        EXPECT_EQ(ProtocolText(std::uint8_t(p)), QByteArray(protocols[p]));
    EXPECT_EQ(ProtocolText(9), QByteArray("Unknown"));
    EXPECT_EQ(ProtocolText(255), QByteArray("Unknown"));
}

TEST(PortColumnTexts, LineFormatBits)
{
    struct Case {
        std::uint8_t format;
        const char *data, *parity, *stop;
    };
    // Bits 0-1 pick the data bits, bit 2 the stop bits and bits 3-4 the parity. So 0x1B (binary
    // 11011) gives 8bit, 1bit and parity value 3, which has no name. 0xFF differs only in the stop
    // bits, as the top three bits are ignored.
    const Case cases[] = {
        {0x00, "5bit", "None", "1bit"}, {0x01, "6bit", "None", "1bit"},    {0x02, "7bit", "None", "1bit"},
        {0x03, "8bit", "None", "1bit"}, {0x04, "5bit", "None", "2bits"},   {0x08, "5bit", "Odd", "1bit"},
        {0x10, "5bit", "Even", "1bit"}, {0x1B, "8bit", "Unknown", "1bit"}, {0xFF, "8bit", "Unknown", "2bits"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataBitsText(c.format), QByteArray(c.data)) << int(c.format);
        EXPECT_EQ(ParityText(c.format), QByteArray(c.parity)) << int(c.format);
        EXPECT_EQ(StopBitsText(c.format), QByteArray(c.stop)) << int(c.format);
    }
}

TEST(PortColumnTexts, RemoteServerSpeedAndCounters)
{
    const std::uint8_t ip[4] = {192, 168, 0, 2};
    // Wire bytes 1F 90 are decoded to 0x1F90 before they get here.
    EXPECT_EQ(RemoteServerText(ip, 0x1F90), QByteArray("192.168.0.2 : 8080"));
    EXPECT_EQ(RemoteServerText(ip, 0xFFFF), QByteArray("192.168.0.2 : 65535"));
    EXPECT_EQ(SpeedText(115200), QByteArray("115200"));
    EXPECT_EQ(CounterText(0), QByteArray("0"));
    EXPECT_EQ(CounterText(4294967295u), QByteArray("4294967295"));
    EXPECT_EQ(PortLabel(48), QByteArray("P48"));
}

TEST(PortColumnTexts, NameFieldStopsAtItsWidth)
{
    PortConfig config{};
    // The name fills its field to the last byte, so its length has to be bounded by the field
    // width; a plain search for the terminator would run on past the field.
    std::memset(config.name, 'N', sizeof config.name); // no NUL inside
    config.protocol = 2;
    const SettingsRowTexts row = MakeSettingsRowTexts(config);
    EXPECT_EQ(row.name, QByteArray(kPortNameWidth, 'N'));
    EXPECT_EQ(row.protocol, QByteArray("telnet"));
}

TEST(DemonLogName, NameDateAndTime)
{
    const QDateTime at(QDate(2003, 1, 15), QTime(9, 7, 42));
    EXPECT_EQ(SuggestedLogName("Dev1", at), QByteArray("Dev1030115-0907.log"));
    EXPECT_EQ(SuggestedLogName("", QDateTime(QDate(2099, 12, 31), QTime(23, 59))), QByteArray("991231-2359.log"));
}

TEST(DemonLogName, NameFromTheNetworkNamesAPlainFile)
{
    // Dropping separators can bring dots to the front: ../../etc/passwd becomes ....etcpasswd, so
    // leading dots have to be judged on what remains. Inner dots, spaces and UTF-8 bytes stay.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"../Dev1", "Dev1"},
        {"../../etc/passwd", "etcpasswd"},
        {"/abs/name", "absname"},
        {"a\\b", "ab"},
        {"..", ""},
        {".hidden", "hidden"},
        {"tab\there\n", "tabhere"},
        {"v1.2 box", "v1.2 box"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
    };
    for (const auto& [name, stem] : cases) {
        EXPECT_EQ(SafeFileNameStem(name), stem) << name.constData();
        const QByteArray suggested = SuggestedLogName(name, QDateTime(QDate(2003, 1, 15), QTime(9, 7)));
        EXPECT_FALSE(suggested.contains('/'));
        EXPECT_FALSE(suggested.startsWith('.'));
    }
}
