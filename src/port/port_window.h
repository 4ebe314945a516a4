// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening port windows: the template's factories and the one operation that
// opens a device's port window or brings the open one forward.

#include "devlink/device_key.h"
#include "devlink/wire.h"
#include "platform/ui/doc_template.h"
#include "port/port_options.h"

#include <functional>

class IDeviceSource;
class CMdiFrame;

// Openers take the port template by its registration position.
inline constexpr int kPortTemplatePosition = 1;

// The source is asked for when a view is made, so the template can be
// registered before the main frame that owns it exists.
DocTemplateFactories PortTemplateFactories(std::function<IDeviceSource*()> sourceProvider, PortOptions options = {});

// "Gate-192.168.0.10".
QString PortWindowTitle(const DeviceInfo& info);

// Brings the device's port window forward, or opens it filled from the
// source and starts the device's port reports. A device with a DataScope
// window gets none: the user is told and the DataScope comes to the top.
void OpenPortWindow(CMdiFrame& mainFrame, IDeviceSource& source, DeviceKey key);
