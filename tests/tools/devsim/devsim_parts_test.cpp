// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's pure parts: options, fleet file, command reader, traffic.

#include "command_reader.h"
#include "fleet_file.h"
#include "scope_exchange.h"
#include "sim_device_config.h"
#include "sim_options.h"
#include "support/wire_table.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// Checks the simulator's parsers, generators and frame builders by direct calls, with no socket
// involved. Text goes in as options or as a fleet file and comes back as filled structures, or as
// false with an error message. Wire bytes go into the command reader and come out through a
// callback, one call per command. Fixed seeds and literal expected values keep the results
// repeatable. The helper splits a command line at blanks, so an option value in these tests cannot
// contain one.
QStringList Args(const char* line)
{
    return QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

TEST(SimOptions, DefaultsAndValues)
{
    SimOptions o;
    QString error;
    // An empty command line is valid and leaves the defaults in place.
    ASSERT_TRUE(ParseSimOptions({}, o, error));
    EXPECT_EQ(o.host, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(o.wPort, 4000);
    // -1 means that no duration is set; the program then runs until a signal stops it.
    EXPECT_EQ(o.nDurationMs, -1);

    // A value may follow its option after a blank or after '=', as --port=4100 shows. Switches
    // such as --split take none.
    ASSERT_TRUE(ParseSimOptions(Args("--host 192.168.1.20 --port=4100 --count 256 --seed 9 --groups 5 "
                                     "--ports 48 --status-interval 250 --duration 2.5 --silent-after 1 "
                                     "--close-after 3 --return-after 0.5 --garbage 0.1 --split --oversize "
                                     "--duplicate-mac --flood"),
                                o, error))
        << error.toStdString();
    EXPECT_EQ(o.host, QHostAddress(QStringLiteral("192.168.1.20")));
    EXPECT_EQ(o.wPort, 4100);
    EXPECT_EQ(o.nCount, 256);
    EXPECT_EQ(o.dwSeed, 9u);
    EXPECT_EQ(o.nGroups, 5);
    EXPECT_EQ(o.nPorts, 48);
    EXPECT_EQ(o.nStatusIntervalMs, 250);
    // Durations and fault times are given in seconds and kept in milliseconds, so 2.5 becomes
    // 2500. The status interval is already in milliseconds and stays 250.
    EXPECT_EQ(o.nDurationMs, 2500);
    EXPECT_EQ(o.faults.nSilentAfterMs, 1000);
    EXPECT_EQ(o.faults.nCloseAfterMs, 3000);
    EXPECT_EQ(o.faults.nReturnAfterMs, 500);
    EXPECT_DOUBLE_EQ(o.faults.dGarbageRate, 0.1);
    EXPECT_TRUE(o.faults.bSplit && o.faults.bOversize && o.faults.bDuplicateMac && o.faults.bFlood);
}

TEST(SimOptions, RefusesWhatItCannotUse)
{
    // The cases cover a missing value, hosts that are names or wildcard, broadcast or multicast
    // addresses, numbers out of range, a value given to a switch, an unknown option and a stray
    // word. 49 is one past the limit of 48 ports. "nan" needs its own case because comparisons
    // with it are false, so a plain range test can let it through.
    const char* const bad[] = {
        "--host",
        "--host console.example",
        "--host 0.0.0.0",
        "--host 255.255.255.255",
        "--host 224.0.0.1",
        "--host ::",
        "--port 0",
        "--port 70000",
        "--count 0",
        "--count 5000",
        "--ports 49",
        "--garbage 1.5",
        "--duration -1",
        "--duration nan",
        "--status-interval 0",
        "--split=1",
        "--verbose",
        "extra",
    };
    for (const char* line : bad) {
        // A fresh structure for each line keeps values from an earlier one out of the result.
        SimOptions o;
        QString error;
        EXPECT_FALSE(ParseSimOptions(Args(line), o, error)) << line;
        EXPECT_FALSE(error.isEmpty()) << line;
    }
}

TEST(FleetFile, ReadsDevicesAndPorts)
{
    // The two devices differ on purpose: MACs with colons in upper case and with dashes in lower
    // case, port fields given by name and by number, and a second device with only the required
    // keys.
    const QByteArray text = "# two devices\n"
                            "device\n"
                            "mac = 00:90:E8:01:02:03\n"
                            "name = Press line 1\n"
                            "group = Plant-A\n"
                            "location = Hall 3\n"
                            "ip = 10.1.0.5\n"
                            "start = 1600000000\n"
                            "port = P1, RS485, Link, 10.9.8.7:4001, 38400, 7E2\n"
                            "port = P2, 0x10, 3, 10.9.8.7:4002, 9600, 8N1\n"
                            "\n"
                            "device\n"
                            "mac = 00-90-e8-01-02-04\n"
                            "name = Bare\n";
    std::vector<SimDeviceConfig> fleet;
    QString error;
    // The second argument is the starting time for devices that give none. The first device keeps
    // its own 1600000000, the second gets 1700000000.
    ASSERT_TRUE(ParseFleetText(text, 1700000000, fleet, error)) << error.toStdString();
    ASSERT_EQ(fleet.size(), 2u);
    const DeviceInfo& a = fleet[0].info;
    EXPECT_EQ(a.mac[5], 0x03);
    EXPECT_STREQ(a.name, "Press line 1");
    EXPECT_STREQ(a.location, "Hall 3");
    EXPECT_EQ(a.ip[3], 5);
    EXPECT_EQ(a.startingTime, 1600000000u);
    ASSERT_EQ(a.portCount, 2);
    const PortConfig& p1 = fleet[0].ports[0];
    // The name RS485 is turned into 0x20 and Link into 5, while the second port gives its codes as
    // the numbers 0x10 and 3.
    EXPECT_EQ(p1.interfaceType, 0x20);
    EXPECT_EQ(p1.protocol, 5);
    EXPECT_EQ(p1.remotePort, 4001);
    EXPECT_EQ(p1.speed, 38400u);
    // The format combines separate bits for data bits, parity and stop bits. 7E2 gives 0x16, while
    // 8N1 needs only the data bits, 0x03.
    EXPECT_EQ(p1.lineFormat, 0x02 | 0x04 | 0x10);
    EXPECT_EQ(fleet[0].ports[1].interfaceType, 0x10);
    EXPECT_EQ(fleet[0].ports[1].lineFormat, 0x03);
    EXPECT_EQ(fleet[1].info.portCount, 0);
    EXPECT_EQ(fleet[1].info.startingTime, 1700000000u);
}

TEST(FleetFile, NamesTheFirstBadLine)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"name = x\n", "line 1: 'device' must come first"},
        {"device\nmac = 00-90-e8-01-02\nname = x\n", "line 2: bad value for 'mac'"},
        {"device\nname = x\n", "line 3: device without mac or name"},
        {"device\nmac = 00-90-e8-01-02-03\nname = 0123456789012345678901234567890123\n",
         "line 3: bad value for 'name'"},
        {"device\nmac = 00-90-e8-01-02-03\nname = x\nip = 10.1.2\n", "line 4: bad value for 'ip'"},
        {"device\nmac = 00-90-e8-01-02-03\nname = x\nport = P1, RS232, active, 10.0.0.1:99999, 9600, 8N1\n",
         "line 4: bad value for 'port'"},
        {"device\nmac = 00-90-e8-01-02-03\nname = x\nport = P1, RS232, active, 10.0.0.1:1, 9600, 9N1\n",
         "line 4: bad value for 'port'"},
        {"device\nmac = 00-90-e8-01-02-03\nname = x\ncolour = red\n", "line 4: unknown key 'colour'"},
        {"device\nmac = 00-90-e8-01-02-03\nname = x\njunk\n", "line 4: expected 'device' or 'key = value'"},
        {"# nothing\n", "no devices"},
    };
    for (const Case& c : cases) {
        std::vector<SimDeviceConfig> fleet;
        QString error;
        EXPECT_FALSE(ParseFleetText(c.text, 0, fleet, error)) << c.text;
        EXPECT_EQ(error.toStdString(), c.error);
    }
    QByteArray many = "device\nmac = 00-90-e8-01-02-03\nname = x\n";
    for (int k = 0; k < 49; ++k)
        many += "port = P, RS232, active, 10.0.0.1:1, 9600, 8N1\n";
    std::vector<SimDeviceConfig> fleet;
    QString error;
    EXPECT_FALSE(ParseFleetText(many, 0, fleet, error));
    EXPECT_EQ(error.toStdString(), "line 52: more than 48 ports");
}

TEST(GeneratedFleet, IsRepeatableWithUniqueMacsAndSpreadOverGroups)
{
    const auto a = GenerateFleet(3, 300, 3, 0, 1700000000);
    // The same seed and arguments again; both fleets must match in every device.
    const auto b = GenerateFleet(3, 300, 3, 0, 1700000000);
    std::set<QByteArray> macs, groups;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The comparison covers the whole structure, including padding and the bytes behind short
        // names, so the generator has to leave those in a fixed state too.
        EXPECT_EQ(std::memcmp(&a[i].info, &b[i].info, sizeof(DeviceInfo)), 0);
        macs.insert(QByteArray(reinterpret_cast<const char*>(a[i].info.mac), 6));
        groups.insert(QByteArray(a[i].info.group));
        const int ports = a[i].info.portCount;
        EXPECT_TRUE(ports == 1 || ports == 4 || ports == 16 || ports == 32) << ports;
        EXPECT_EQ(a[i].ports.size(), std::size_t(ports));
    }
    // A set drops duplicates, so 300 entries for 300 devices prove that no MAC repeats.
    EXPECT_EQ(macs.size(), 300u);
    EXPECT_EQ(groups, (std::set<QByteArray>{"Plant-A", "Plant-B", "Office"}));
    // A port count other than 0 is used as it stands, here for the second of two devices.
    EXPECT_EQ(GenerateFleet(3, 2, 3, 48, 0)[1].ports.size(), 48u);
}

TEST(CommandReader, CutsCommandsAcrossPiecesAndSkipsDamage)
{
    std::vector<DeviceCommand> got;
    CCommandReader reader;
    auto collect = [&](const DeviceCommand& c) { got.push_back(c); };
    const QByteArray stream = QByteArray::fromHex("5301004565432100"   // greeting, clock 0x65432100
                                                  "0102"               // damage
                                                  "5353020045"         // a stray start byte, then a poll
                                                  "530404455305ff45"); // scope start 4, stop all
    // Feeding single bytes is the finest possible cut: the reader must keep an unfinished command
    // from one call to the next.
    for (const char c : stream)
        reader.Feed(QByteArray(1, c), collect);
    // The stream has 23 bytes. The two damaged ones and the stray start byte yield nothing, and
    // the other 20 make one command of eight bytes and three of four.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].command, CMD_GREETING);
    EXPECT_EQ(got[0].clock, 0x65432100u);
    EXPECT_EQ(got[1].command, CMD_POLL);
    EXPECT_EQ(got[2].command, CMD_SCOPE_START);
    EXPECT_EQ(got[2].argument, 4);
    EXPECT_EQ(got[3].command, CMD_STOP);
    EXPECT_EQ(got[3].argument, 0xFF);
}

TEST(ScopeExchange, SpeedCodesAndCharacterTimes)
{
    // A speed between two table entries takes the lower code, so 14400 shares code 6 with 9600.
    // The ends are clamped: 50 gives 0 like 150, and 921600 gives 11 like 230400.
    const std::pair<std::uint32_t, int> codes[] = {{50, 0},    {150, 0},     {9600, 6},    {14400, 6},
                                                   {19200, 7}, {115200, 10}, {230400, 11}, {921600, 11}};
    for (const auto& [speed, code] : codes)
        EXPECT_EQ(SpeedCode(speed), code) << speed;
    // A character counts as ten bits and the time is rounded up: 100 bits at 9600 bit/s take 10.4
    // ms, hence 11. At 150 bit/s they take 666.7 ms, hence 667.
    EXPECT_EQ(CharactersMs(10, 9600), 11u);
    EXPECT_EQ(CharactersMs(10, 150), 667u);
    // On a fast line the exchange is so short that the lower limit of 100 ms applies.
    EXPECT_EQ(ScopePeriodMs(115200), 100);
    // Request and answer have 10 + 8 characters, which is 180 bits or 1200 ms at 150 bit/s. With
    // the 3 ms turnaround, doubled, the period is 2406 ms.
    EXPECT_EQ(ScopePeriodMs(150), 2 * (1200 + 3));

    const ScopeExchange exchange = BuildScopeExchange(9600, 1, 5000, 1234);
    const QByteArray tx(reinterpret_cast<const char*>(exchange.txFrame.data()), qsizetype(exchange.txFrame.size()));
    const QByteArray rx(reinterpret_cast<const char*>(exchange.rxFrame.data()), qsizetype(exchange.rxFrame.size()));
    // The text begins one byte before the full overhead length, because one byte of the overhead
    // stands behind the data.
    EXPECT_EQ(tx.mid(kScopeFrameOverhead - 1, 10), "READ 0001\r");
    EXPECT_EQ(rx.mid(kScopeFrameOverhead - 1, 8), "OK 1234\r");
    // The answer's time stamp is at offset 8: the start at 5000, plus 11 ms for the request and 3
    // ms turnaround, gives 5014.
    EXPECT_EQ(ReadBE32(exchange.rxFrame.data() + 8), 5000u + 11 + 3);
}

TEST(CommandReader, ReadsEveryHandWrittenCommand)
{
    for (const wire_table::CommandRow& row : wire_table::CommandRows()) {
        SCOPED_TRACE(int(row.command));
        // A new reader for each row keeps bytes left over from one command out of the next.
        CCommandReader reader;
        std::vector<DeviceCommand> got;
        reader.Feed(QByteArray(reinterpret_cast<const char*>(row.bytes.data()), qsizetype(row.bytes.size())),
                    [&](const DeviceCommand& c) { got.push_back(c); });
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].command, row.command);
        // The argument takes a single byte on the wire, so a wider table value is compared by its
        // low byte.
        EXPECT_EQ(got[0].argument, row.argument & 0xFF);
        EXPECT_EQ(got[0].clock, row.clock);
    }
}
