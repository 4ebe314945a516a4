// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/port_column_texts.h"

#include "devlink/device_text.h"


// Turns the raw values of a port's record into list texts, with no state between calls.
// MakeSettingsRowTexts runs the single converters over one record; three of them read different
// bits of the same line format byte. With 0x0B, bits 0-1 are 3 and give "8bit", bit 2 is clear and
// gives "1bit", and bits 3-4 are 0x08 and give "Odd".
QByteArray PortLabel(int nPort)
{
    return "P" + QByteArray::number(nPort);
}

QByteArray CounterText(std::uint64_t value)
{
    return QByteArray::number(qulonglong(value));
}

QByteArray InterfaceText(std::uint8_t interfaceType)
{
    switch (interfaceType) {
    case 0x00: return "RS232";
    case 0x10: return "RS422";
    case 0x20: return "RS485";
    default: return "Unknown";
    }
}

QByteArray ProtocolText(std::uint8_t protocol)
{
    static const char* const kProtocols[] = {"passive", "active", "telnet", "COM", "TTY", "Link"};
    // The value is the table index, so the order of the names is fixed by the record's codes; a
    // value from 6 up is "Unknown".
    if (protocol < std::size(kProtocols))
        return kProtocols[protocol];
    return "Unknown";
}

QByteArray RemoteServerText(const std::uint8_t remoteIp[4], std::uint16_t remotePort)
{
    return IpText(remoteIp) + " : " + QByteArray::number(remotePort);
}

QByteArray SpeedText(std::uint32_t speed)
{
    return QByteArray::number(speed);
}

QByteArray DataBitsText(std::uint8_t lineFormat)
{
    return QByteArray::number((lineFormat & 0x03) + 5) + "bit";
}

QByteArray ParityText(std::uint8_t lineFormat)
{
    switch (lineFormat & 0x18) {
    case 0x00: return "None";
    case 0x08: return "Odd";
    case 0x10: return "Even";
    // Reached when both parity bits are set.
    default: return "Unknown";
    }
}

QByteArray StopBitsText(std::uint8_t lineFormat)
{
    return (lineFormat & 0x04) ? "2bits" : "1bit";
}

SettingsRowTexts MakeSettingsRowTexts(const PortConfig& config)
{
    // The values fill the fields by position. All are byte arrays, so a swapped pair would still
    // compile and show in the wrong columns.
    return SettingsRowTexts{
        FieldBytes(config.name, kPortNameWidth),
        InterfaceText(config.interfaceType),
        ProtocolText(config.protocol),
        RemoteServerText(config.remoteIp, config.remotePort),
        SpeedText(config.speed),
        DataBitsText(config.lineFormat),
        ParityText(config.lineFormat),
        StopBitsText(config.lineFormat),
    };
}
