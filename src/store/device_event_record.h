// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device link's values as store rows and back: a device event as a
// stored event (the kinds a history lists), and a device's identity as a
// registry device. Plain functions.

#include "devlink/device_events.h"
#include "devlink/wire.h"
#include "store/store_records.h"

#include <optional>

// Nothing for the kinds a history does not keep (Updated, ActivePorts).
std::optional<StoredEvent> StoredEventOf(const DeviceEvent& event);
// Nothing for a row of a kind this program does not know.
std::optional<DeviceEvent> DeviceEventOf(const StoredEvent& stored);

// The identity fields; the state fields are the caller's.
RegistryDevice RegistryDeviceOf(const DeviceInfo& info);
// Nothing when the row's MAC or address is not well formed.
std::optional<DeviceInfo> DeviceInfoOf(const RegistryDevice& device);
