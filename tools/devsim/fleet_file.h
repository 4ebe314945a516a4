// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads a fleet of simulated devices from a small text file:
//
//   # comment
//   device
//   mac = 00-90-e8-01-02-03
//   name = Press line 1
//   group = Plant-A
//   location = Hall 3
//   ip = 10.1.0.5
//   start = 1700000000
//   port = P1, RS232, active, 10.200.1.1:4001, 9600, 8N1
//
// "device" opens a device; each "port" line adds one port (at most 48).
// mac and name are required; the rest has defaults.

#include "sim_device_config.h"

#include <QByteArray>
#include <QString>
#include <vector>

inline constexpr qint64 kMaxFleetFileSize = 1 << 20;

// False with "line N: reason" for the first bad line.
bool ParseFleetText(const QByteArray& text, std::uint32_t nowSeconds, std::vector<SimDeviceConfig>& out,
                    QString& error);
bool ReadFleetFile(const QString& path, std::uint32_t nowSeconds, std::vector<SimDeviceConfig>& out, QString& error);
