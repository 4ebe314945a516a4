// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet_records.h"

#include "devlink/device_text.h"
#include "port/port_column_texts.h"

#include <cstring>

namespace {

// Fills a fixed-width record field. The encoding is picked by length: a text whose UTF-8 form fits
// keeps it, and the other forms are tried for longer ones.
void PutText(const QString& text, char* field, int nWidth)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > nWidth) {
        bool bLatin1 = true;
        for (const QChar c : text)
            bLatin1 &= c.unicode() <= 0xFF;
        if (bLatin1 && text.size() <= nWidth) {
            bytes = text.toLatin1();
        } else {
            // Since the text is longer than nWidth, bytes[nWidth] exists and shows whether the cut
            // would split a character. With width 4, "abc€" is 61 62 63 E2 82 AC: byte 4 is 82, a
            // continuation, so n drops to 3, where E2 starts a character, and "abc" remains.
            qsizetype n = nWidth;
            while (n > 0 && (std::uint8_t(bytes[n]) & 0xC0) == 0x80)
                --n; // not inside a character
            bytes.truncate(n);
        }
    }
    // Clearing first pads short texts with zeros; a text of exactly nWidth bytes leaves no
    // terminating zero.
    std::memset(field, 0, std::size_t(nWidth));
    std::memcpy(field, bytes.constData(), std::size_t(bytes.size()));
}

// The first value whose text is the one given; nFallback when none.
template <typename TText>
std::uint8_t ValueWithText(const QString& text, TText textOf, int nCount, std::uint8_t nFallback = 0)
{
    const QByteArray wanted = text.toLatin1();
    // The counter is an int because a std::uint8_t would wrap before reaching a count of 256.
    for (int v = 0; v < nCount; ++v) {
        if (textOf(std::uint8_t(v)) == wanted)
            return std::uint8_t(v);
    }
    return nFallback;
}

} // namespace

DeviceInfo DeviceRecordOf(const FleetDeviceInfo& device)
{
    DeviceInfo info{};
    ParseMacText(device.macText, info.mac);
    PutText(device.strName, info.name, kNameWidth);
    PutText(device.strGroup, info.group, kNameWidth);
    PutText(device.strLocation, info.location, kNameWidth);
    ParseIpText(device.strIp.toLatin1(), info.ip);
    info.portCount = std::uint8_t(std::clamp(device.nPorts, 0, kMaxPorts));
    // An invalid time leaves the field zero. Times before 1970 become 0 and those beyond 32 bits
    // become 0xFFFFFFFF.
    if (device.startingTime.isValid())
        info.startingTime = std::uint32_t(std::clamp<qint64>(device.startingTime.toSecsSinceEpoch(), 0, 0xFFFFFFFF));
    return info;
}

PortConfig PortRecordOf(const FleetPortSettings& settings)
{
    PortConfig config{};
    PutText(settings.strName, config.name, kPortNameWidth);
    config.interfaceType = ValueWithText(settings.strType, InterfaceText, 256);
    config.protocol = ValueWithText(settings.strProtocol, ProtocolText, 256);
    // "a.b.c.d : port"
    const QStringList remote = settings.strRemote.split(QStringLiteral(" : "));
    bool bPort = false;
    if (remote.size() == 2 && ParseIpText(remote[0].toLatin1(), config.remoteIp)) {
        const uint nPort = remote[1].toUInt(&bPort);
        config.remotePort = bPort && nPort <= 0xFFFF ? std::uint16_t(nPort) : 0;
    }
    config.speed = std::uint32_t(settings.nSpeed);
    // The line format bits are the data bits (0-1), stop bits (2) and parity (3-4).
    const auto lineText = [](std::uint8_t v) { return DataBitsText(v) + ' ' + StopBitsText(v) + ' ' + ParityText(v); };
    // Joining the three texts in lineText's order lets one search over the 32 five-bit values
    // settle all the bits together; no match gives 0.
    config.lineFormat = ValueWithText(
        settings.strData + QLatin1Char(' ') + settings.strStop + QLatin1Char(' ') + settings.strParity, lineText, 32);
    return config;
}
