// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of the demon log file, byte for byte.

#include "port/demon_log_format.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Checks the functions that build the demon log's text against literal bytes, from the header to
// the event lines, and then the function that reads the device name back out of such text.
// SampleInfo supplies a zeroed and then filled device record, and cases copy it and overwrite the
// name where they need another one. All times are fixed, so the expected bytes do not depend on
// when the test runs.
DeviceInfo SampleInfo()
{
    DeviceInfo info;
    std::memset(&info, 0, sizeof info);
    const std::uint8_t mac[6] = {0x00, 0x90, 0xE8, 0x0A, 0xBC, 0xFF};
    std::memcpy(info.mac, mac, 6);
    std::strcpy(info.name, "Dev1");
    std::strcpy(info.group, "Plant");
    std::strcpy(info.location, "Hall 2");
    const std::uint8_t ip[4] = {192, 168, 0, 10};
    std::memcpy(info.ip, ip, 4);
    info.portCount = 2;
    return info;
}

} // namespace

TEST(DemonLogFormat, HeaderCarriesTheCalendarTextWithItsLineFeed)
{
    // The calendar text ends in a bare line feed of its own, and three CR LF pairs follow it.
    EXPECT_EQ(DemonLogHeader(QDateTime(QDate(2003, 1, 15), QTime(9, 7, 5))),
              QByteArray("Varnothell Sendaric Demon Log File - Wed Jan 15 09:07:05 2003\n\r\n\r\n\r\n"));
}

TEST(DemonLogFormat, SystemPartWithUpperCaseMac)
{
    const QByteArray expected = "=========  System Configuration  ==========\r\n"
                                "Name\t\t: Dev1\r\n"
                                "Group\t\t: Plant\r\n"
                                "Location\t: Hall 2\r\n"
                                "IP Address\t: 192.168.0.10\r\n"
                                "MAC Address\t: 00-90-E8-0A-BC-FF\r\n"
                                "===========================================\r\n\r\n\r\n"
                                "==========================  Port Configuration  ==========================\r\n"
                                "No\tStatus\tType\tProtocol\tSpeed\t\tRemote Server\r\n"
                                "--------------------------------------------------------------------------\r\n";
    EXPECT_EQ(LogSystemPart(SampleInfo()), expected);
}

TEST(DemonLogFormat, FullWidthTextFieldsStopAtTheirWidth)
{
    DeviceInfo info = SampleInfo();
    // Fills the whole field and leaves no terminating zero, so the builder has to stop at the
    // field's width instead of searching for the end.
    std::memset(info.name, 'X', sizeof info.name);
    const QByteArray part = LogSystemPart(info);
    EXPECT_TRUE(part.contains("Name\t\t: " + QByteArray(kNameWidth, 'X') + "\r\nGroup\t\t: Plant\r\n"));
}

TEST(DemonLogFormat, PortLinesAreNumberedFromZeroWithTheStatusWordOfTheImage)
{
    // The line does not follow the order of the row: parity comes before the data bits, giving
    // 9600/None/8bit/1bit, the server moves to the end and "Gate" is left out.
    const SettingsRowTexts row{"Gate", "RS232", "telnet", "192.168.0.2 : 8080", "9600", "8bit", "None", "1bit"};
    EXPECT_EQ(LogPortLine(0, 0, row),
              QByteArray("00\tDisable\tRS232\ttelnet\t9600/None/8bit/1bit\t192.168.0.2 : 8080\r\n"));
    // The second argument picks the word: 0 Disable, 1 Enable, 2 Using, anything else tried here
    // Unknown.
    EXPECT_TRUE(LogPortLine(1, 1, row).startsWith("01\tEnable\tRS232\t"));
    EXPECT_TRUE(LogPortLine(47, 2, row).startsWith("47\tUsing\tRS232\t"));
    EXPECT_TRUE(LogPortLine(2, 3, row).startsWith("02\tUnknown\tRS232\t"));
}

TEST(DemonLogFormat, ClosingPart)
{
    EXPECT_EQ(LogConfigClosing(), QByteArray(74, '=') + "\r\n\r\n\r\n" + QByteArray(61, '-')
                                      + "\r\nDate\t\tTime\t\tPort\tDemon\tStatus\r\n" + QByteArray(61, '-') + "\r\n");
}

TEST(DemonLogFormat, EventLinesCountPortsFromOne)
{
    const QDateTime at(QDate(2003, 1, 15), QTime(9, 7, 30));
    // Index 2 is written as 03, while LogPortLine writes the same index as 02. The last argument
    // selects the event text, and the unlisted 9 falls back to Unknown Event.
    EXPECT_EQ(LogEventLine(at, 2, "telnet", 2), QByteArray("03/01/15\t09:07:30\t03\ttelnet\tStarted\r\n"));
    EXPECT_EQ(LogEventLine(at, 0, "COM", 1), QByteArray("03/01/15\t09:07:30\t01\tCOM\tTerminated\r\n"));
    EXPECT_EQ(LogEventLine(at, 1, "TTY", 0), QByteArray("03/01/15\t09:07:30\t02\tTTY\tPort Disabled\r\n"));
    EXPECT_EQ(LogEventLine(at, 47, "Link", 9), QByteArray("03/01/15\t09:07:30\t48\tLink\tUnknown Event\r\n"));
}


// A log left behind by a crash names its device in its system part.
TEST(DemonLogFormat, DeviceNameIsReadBackFromTheStartOfALog)
{
    const QByteArray header = DemonLogHeader(QDateTime(QDate(2003, 1, 15), QTime(9, 7, 5)));
    DeviceInfo latin = SampleInfo();
    // The hex escape ends at the s, which is no hex digit; a letter from a to f there would be
    // swallowed into it.
    std::strcpy(latin.name, "Pr\xE9sse 2"); // not UTF-8: the bytes come back as they are
    DeviceInfo full = SampleInfo();
    std::memset(full.name, 'X', sizeof full.name);
    struct Case {
        const char* name;
        QByteArray head;
        QByteArray device;
    };
    // Cut at 60 bytes, the text still holds the line end after Dev1, so the name is known to be
    // complete. Cut at 56 it stops before that line end, and no name is given rather than a
    // shortened one. The last case has a name line but no log header.
    const Case cases[] = {
        {"whole system part", header + LogSystemPart(SampleInfo()), "Dev1"},
        {"cut after the name", header + LogSystemPart(SampleInfo()).left(60), "Dev1"},
        {"Latin-1 name", header + LogSystemPart(latin), "Pr\xE9sse 2"},
        {"full-width name", header + LogSystemPart(full), QByteArray(kNameWidth, 'X')},
        {"header only", header, {}},
        {"cut inside the name", header + LogSystemPart(SampleInfo()).left(56), {}},
        {"not a log", "Name\t\t: Dev1\r\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceNameOfLog(c.head), c.device) << c.name;
}
