// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builds the frames a device sends, byte for byte: used by the simulator and
// by tests that play a device.

#include "devlink/wire.h"

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

Bytes BuildDeviceInfoFrame(const DeviceInfo& info, const PortConfig* configs, int nConfigs);
Bytes BuildActivePortsFrame(std::int8_t activePorts);
Bytes BuildPortStatusFrame(const PortStatus& status);
Bytes BuildScopeDataFrame(const ScopeRecordHead& head, const std::uint8_t* data, int n);
// A frame of any type around the given payload.
Bytes BuildFrame(std::int8_t type, const std::uint8_t* payload, int n);
