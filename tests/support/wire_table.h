// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Frames written out by hand, byte by byte, from the record layouts of the
// device protocol, with the values each one stands for. The console's
// decoders and encoders and the simulator are checked against these bytes,
// never against each other. Every field holds a value that differs from its
// neighbours' bytes, so a field read or written one byte off shows.

#include "devlink/wire.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace wire_table {

using Bytes = std::vector<std::uint8_t>;

// "53 01 00 B9" -> the bytes.
inline Bytes Hex(const char* text)
{
    Bytes out;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        char* end = nullptr;
        out.push_back(std::uint8_t(std::strtoul(std::string(p, 2).c_str(), &end, 16)));
        p += 2;
    }
    return out;
}

// A text field: its characters, then NUL bytes to its width.
inline Bytes Text(const char* text, int nWidth)
{
    Bytes out(std::size_t(nWidth), 0);
    std::memcpy(out.data(), text, std::strlen(text));
    return out;
}

inline Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

template <std::size_t N>
void CopyText(char (&field)[N], const char* text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text, std::strlen(text));
}

inline PortConfig Config(const char* name, std::uint8_t interfaceType, std::uint8_t protocol,
                         std::array<std::uint8_t, 4> remoteIp, std::uint16_t remotePort, std::uint32_t speed,
                         std::uint8_t lineFormat, std::array<std::uint8_t, 3> reserved)
{
    PortConfig config{};
    CopyText(config.name, name);
    config.interfaceType = interfaceType;
    config.protocol = protocol;
    std::memcpy(config.remoteIp, remoteIp.data(), remoteIp.size());
    config.remotePort = remotePort;
    config.speed = speed;
    config.lineFormat = lineFormat;
    std::memcpy(config.reserved, reserved.data(), reserved.size());
    return config;
}

struct DeviceInfoRow {
    Bytes frame;
    DeviceInfo info;
    std::vector<PortConfig> ports;
};

// A device with two ports: 121 + 2 * 32 = 185 bytes.
inline DeviceInfoRow TwoPortDevice()
{
    DeviceInfoRow row;
    row.frame = Join({
        Hex("53 01 00 B9"),       // start, FRAME_DEVICE_INFO, length 185
        Hex("02 90 E8 12 34 56"), // +0 MAC
        Text("Crane-7", 32),      // +6 Name
        Text("Yard", 32),         // +38 Group
        Text("Pier 4", 32),       // +70 Location
        Hex("0A 01 02 03"),       // +102 IP 10.1.2.3
        Hex("02"),                // +106 port count
        Hex("A7"),                // +107 reserved
        Hex("65 4A 3B 2C"),       // +108 Starting Time
        Hex("B1 B2 B3 B4"),       // +112 reserved
        Text("Line A", 16),       // port 1 (frame offset 120): +0 Name
        Hex("10 02"),             // +16 RS422, +17 telnet
        Hex("C0 A8 01 14"),       // +18 remote IP 192.168.1.20
        Hex("1F 90"),             // +22 remote port 8080
        Hex("00 01 C2 00"),       // +24 speed 115200
        Hex("0B"),                // +28 8 bits, 1 stop bit, odd parity
        Hex("C1 C2 C3"),          // +29 reserved
        Text("Modem", 16),        // port 2 (frame offset 152)
        Hex("20 05"),             // RS485, Link
        Hex("0A 00 00 09"),       // 10.0.0.9
        Hex("00 17"),             // 23
        Hex("00 00 25 80"),       // 9600
        Hex("16"),                // 7 bits, 2 stop bits, even parity
        Hex("D1 D2 D3"),          // reserved
        Hex("45"),                // end, frame offset 184
    });
    DeviceInfo& info = row.info;
    std::memset(&info, 0, sizeof info);
    const std::uint8_t mac[] = {0x02, 0x90, 0xE8, 0x12, 0x34, 0x56};
    std::memcpy(info.mac, mac, sizeof mac);
    CopyText(info.name, "Crane-7");
    CopyText(info.group, "Yard");
    CopyText(info.location, "Pier 4");
    const std::uint8_t ip[] = {10, 1, 2, 3};
    std::memcpy(info.ip, ip, sizeof ip);
    info.portCount = 2;
    info.reserved1 = 0xA7;
    info.startingTime = 0x654A3B2Cu;
    const std::uint8_t reserved2[] = {0xB1, 0xB2, 0xB3, 0xB4};
    std::memcpy(info.reserved2, reserved2, sizeof reserved2);

    row.ports = {Config("Line A", 0x10, 2, {192, 168, 1, 20}, 8080, 115200, 0x0B, {0xC1, 0xC2, 0xC3}),
                 Config("Modem", 0x20, 5, {10, 0, 0, 9}, 23, 9600, 0x16, {0xD1, 0xD2, 0xD3})};
    return row;
}

struct PortStatusRow {
    const char* name;
    Bytes frame;
    PortStatus status;
    bool bEncoderForm; // the form the console's encoder writes (22 bytes, reserved 0)
};

inline std::vector<PortStatusRow> PortStatusRows()
{
    return {
        {"22-byte record",
         Join({
             Hex("53 03 00 1B"),       // start, FRAME_PORT_STATUS, length 27
             Hex("05 00 00 00"),       // +0 port 5, reserved
             Hex("02 00 00 00"),       // +4 demon started, reserved
             Hex("A1 B2 C3 D4"),       // +8 Tx bytes
             Hex("00 0F 42 40"),       // +12 Rx bytes 1000000
             Hex("01 02 00 03 FF FE"), // +16 parity 258, +18 framing 3, +20 overrun 65534
             Hex("45"),
         }),
         {5, 2, 0xA1B2C3D4u, 1000000u, 0x0102, 3, 0xFFFE},
         true},
        {"32-byte frame, signed port, reserved bytes set",
         Join({
             Hex("53 03 00 20"), // length 32: the longest
             Hex("81 EE EE EE"), // port -127, reserved
             Hex("01 EE EE EE"), // demon terminated
             Hex("00 00 00 07"), // Tx 7
             Hex("80 00 00 00"), // Rx 2^31
             Hex("00 10 00 20 00 30"),
             Hex("EE EE EE EE EE"), // +22..26 not read
             Hex("45"),
         }),
         {-127, 1, 7u, 0x80000000u, 0x10, 0x20, 0x30},
         false},
    };
}

struct ScopeRow {
    const char* name;
    Bytes frame;
    ScopeRecordHead head;
    Bytes data;
};

inline std::vector<ScopeRow> ScopeRows()
{
    return {
        {"Tx, ten bytes",
         Join({
             Hex("53 04 00 17"), // start, FRAME_SCOPE_DATA, length 23
             Hex("01 0A"),       // +0 Tx, +1 speed code 10 (115200)
             Hex("00 0A"),       // +2 data length 10
             Hex("00 12 D6 87"), // +4 time stamp 1234567
             Hex("48 65 6C 6C 6F 0D 0A 00 FF 7F"),
             Hex("45"),
         }),
         {1, 10, 10, 1234567u},
         Hex("48 65 6C 6C 6F 0D 0A 00 FF 7F")},
        {"Rx, one byte, clock at its end",
         Join({
             Hex("53 04 00 0E"), // length 14
             Hex("00 03 00 01"), // Rx, 1200 bit/s, length 1
             Hex("FF FF FF FF"), // time stamp 2^32 - 1
             Hex("41"),
             Hex("45"),
         }),
         {0, 3, 1, 0xFFFFFFFFu},
         Hex("41")},
    };
}

// Three ports active: exactly 6 bytes.
inline Bytes ActivePortsFrame()
{
    return Hex("53 02 00 06 03 45");
}

struct CommandRow {
    std::uint8_t command;
    int argument;
    std::uint32_t clock;
    Bytes bytes;
};

inline std::vector<CommandRow> CommandRows()
{
    return {
        {CMD_GREETING, 0, 0x654A3B2Cu, Hex("53 01 00 45 65 4A 3B 2C")}, // the clock follows the end byte
        {CMD_POLL, 0, 0, Hex("53 02 00 45")},
        {CMD_MONITOR_START, kAllPorts, 0, Hex("53 03 FF 45")},
        {CMD_SCOPE_START, 7, 0, Hex("53 04 07 45")},
        {CMD_STOP, 7, 0, Hex("53 05 07 45")},
        {CMD_STOP, kAllPorts, 0, Hex("53 05 FF 45")},
        {CMD_RESET_COUNT, 12, 0, Hex("53 06 0C 45")},
    };
}

} // namespace wire_table
