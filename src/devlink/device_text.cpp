// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_text.h"

#include <QHostAddress>
#include <QList>
#include <QStringDecoder>
#include <cstdio>
#include <cstring>

namespace {
// The format has to take exactly six integers, since the six MAC bytes are passed to it in order;
// the two callers differ only in the case of the hex digits.
QByteArray FormatMac(const DeviceInfo& info, const char* format)
{
    char text[32];
    std::snprintf(text, sizeof text, format, info.mac[0], info.mac[1], info.mac[2], info.mac[3], info.mac[4],
                  info.mac[5]);
    return QByteArray(text);
}
} // namespace

QByteArray MacText(const DeviceInfo& info)
{
    return FormatMac(info, "%02x-%02x-%02x-%02x-%02x-%02x");
}

QByteArray MacTextUpper(const DeviceInfo& info)
{
    return FormatMac(info, "%02X-%02X-%02X-%02X-%02X-%02X");
}

QByteArray IpText(const std::uint8_t ip[4])
{
    char text[20];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
    return QByteArray(text);
}

QByteArray FieldBytes(const char* field, int width)
{
    // The search stops at width because a full field carries no NUL: "ab" and a NUL in a field of
    // 4 gives 2 bytes, "abcd" gives all 4.
    const void* nul = std::memchr(field, 0, std::size_t(width));
    const int n = nul ? int(static_cast<const char*>(nul) - field) : width;
    return QByteArray(field, n);
}

QString DisplayText(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end count as an error instead of being held back
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Latin-1 gives every byte a character, so this fallback cannot fail.
    return QString::fromLatin1(bytes);
}

bool ParseMacText(const QByteArray& text, std::uint8_t mac[6])
{
    // One separator serves the whole text; mixing both leaves fewer than six parts.
    const QList<QByteArray> parts = text.split(text.contains(':') ? ':' : '-');
    if (parts.size() != 6)
        return false;
    for (int k = 0; k < 6; ++k) {
        bool ok = false;
        const uint v = parts[k].toUInt(&ok, 16);
        // The length check refuses "1" and "001", which would parse as numbers.
        if (!ok || parts[k].size() != 2 || v > 0xFF)
            return false;
        mac[k] = std::uint8_t(v);
    }
    return true;
}

bool ParseIpText(const QByteArray& text, std::uint8_t ip[4])
{
    // Dotted quads only: the short forms ("10.1.2") are refused as typos.
    QHostAddress address;
    if (text.count('.') != 3 || !address.setAddress(QString::fromLatin1(text))
        || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const quint32 v = address.toIPv4Address();
    const std::uint8_t bytes[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    std::memcpy(ip, bytes, 4);
    return true;
}
