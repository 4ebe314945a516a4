// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_text.h"

#include <QStringDecoder>
#include <cstdio>
#include <cstring>

namespace {
QByteArray FormatMac(const DeviceInfo& info, const char* format)
{
    char text[32];
    std::snprintf(text, sizeof text, format, info.mac[0], info.mac[1], info.mac[2], info.mac[3],
                  info.mac[4], info.mac[5]);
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
    const void* nul = std::memchr(field, 0, std::size_t(width));
    const int n = nul ? int(static_cast<const char*>(nul) - field) : width;
    return QByteArray(field, n);
}

QString DisplayText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}
