// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The columns of the group overview list and the texts of a device's row.

#include "devlink/wire.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

inline constexpr int kOverviewColumnCount = 7;
inline constexpr int kMacColumn = 3;

struct OverviewColumn {
    const char* szHeading;
    int nWidth;
};

inline constexpr std::array<OverviewColumn, kOverviewColumnCount> kOverviewColumns{{
    {"Name", 100},
    {"Location", 100},
    {"IP Address", 100},
    {"MAC Address", 100},
    {"Starting Time", 100},
    {"Model", 50},
    {"Active Ports", 30},
}};

// The model's name by the port count the device reports.
QByteArray ModelLabel(std::uint8_t portCount);
// Seconds since 1970 as 24-character local time; "unknown" for a value that
// is negative as a signed 32-bit number.
QByteArray StartingTimeText(std::uint32_t dwSeconds);

// Column texts of a device's row, column 0 (the label) first.
std::array<QString, kOverviewColumnCount> DeviceRowTexts(const DeviceInfo& info, int nActivePorts);
