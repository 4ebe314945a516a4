// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A broker device and its ports in the records the console's windows read
// (the identity and port configuration as a device sends them), made back
// from the collector's JSON texts.

#include "fleet_payloads.h"
#include "devlink/wire.h"

// A text goes back into its fixed field as the bytes the device most likely
// sent: UTF-8 when it fits, else Latin-1 when every character has a Latin-1
// byte (the collector shows such bytes that way), else UTF-8 cut at a
// character boundary.
DeviceInfo DeviceRecordOf(const FleetDeviceInfo& device);
// Texts no device setting gives ("Unknown", an unreadable remote server)
// become a value with the same text where there is one, else zeros.
PortConfig PortRecordOf(const FleetPortSettings& settings);
