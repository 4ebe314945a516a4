// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The identity and port configuration of one simulated device server, made
// from a seed or read from a fleet file.

#include "devlink/wire.h"

#include <QString>
#include <cstdint>
#include <vector>

struct SimDeviceConfig {
    DeviceInfo info{};             // Starting Time in host order
    std::vector<PortConfig> ports; // info.portCount entries, at most 48
};

// The speed code of a DataScope record: the index of the highest speed of
// the series 150 ... 230400 that does not exceed the port's speed.
int SpeedCode(std::uint32_t bitsPerSecond);

// nPorts 0 picks 1, 4, 16 or 32 per device; nowSeconds anchors start times.
std::vector<SimDeviceConfig> GenerateFleet(std::uint32_t seed, int nCount, int nGroups, int nPorts,
                                           std::uint32_t nowSeconds);
