// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Texts made from a device's records.

#include "devlink/wire.h"

#include <QByteArray>
#include <QString>

// "%02x-%02x-%02x-%02x-%02x-%02x", the key that matches list items to slots.
QByteArray MacText(const DeviceInfo& info);
// The same in upper case, as the demon log prints it.
QByteArray MacTextUpper(const DeviceInfo& info);
// "%d.%d.%d.%d".
QByteArray IpText(const std::uint8_t ip[4]);
// The other way: "00-90-e8-01-02-03" (or with colons) and a dotted quad;
// false for anything else.
bool ParseMacText(const QByteArray& text, std::uint8_t mac[6]);
bool ParseIpText(const QByteArray& text, std::uint8_t ip[4]);
// A fixed-width text field up to its NUL, or its whole width when it has none.
QByteArray FieldBytes(const char* field, int width);
// Device bytes for display: UTF-8 where they are valid UTF-8, else Latin-1.
QString DisplayText(const QByteArray& bytes);
