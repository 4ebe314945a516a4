// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Accept devices from": the hosts devices may connect from. It is kept in
// a section of its own, apart from the "Settings" values, so the twelve
// values there stay as they are for everything that reads them.

#include <QString>

inline constexpr const char* kAccessSection = "Access";
inline constexpr const char* kAcceptDevicesFromEntry = "AcceptDevicesFrom";

// Empty (the default): every host.
QString ReadAcceptDevicesFrom();
bool WriteAcceptDevicesFrom(const QString& text);
