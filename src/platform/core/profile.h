// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application's profile: values in sections under the user's settings
// store (organisation "Varnothell", application "TavimoorNMS"). These four
// operations are the only code that touches the store; the settings table
// says which values exist and what their defaults are.

#include <QString>
#include <cstdint>

// Numbers are 32-bit; text that does not read as one yields the default.
std::uint32_t GetProfileInt(const QString& section, const QString& entry, std::uint32_t nDefault);
QString GetProfileString(const QString& section, const QString& entry, const QString& strDefault);
bool WriteProfileInt(const QString& section, const QString& entry, std::uint32_t nValue);
bool WriteProfileString(const QString& section, const QString& entry, const QString& strValue);
