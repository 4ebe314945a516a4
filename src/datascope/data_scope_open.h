// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opening DataScope windows: the template's factories, the window for one
// port of a connected device, and a capture file replayed into a window
// bound to no device.

#include "datascope/scope_options.h"
#include "devlink/device_key.h"
#include "devlink/wire.h"
#include "platform/core/stop_signals.h"
#include "platform/ui/doc_template.h"

#include <QString>

class CDataScopeView;
class IDeviceSource;
class CMdiFrame;
class CPrompter;

// Openers take the DataScope template by its registration position.
inline constexpr int kDataScopeTemplatePosition = 2;

// A view whose timeline cannot be allocated is not made: the user is told
// and no window opens.
// stopState says when nothing may be asked (a stop request).
DocTemplateFactories DataScopeTemplateFactories(CPrompter& prompter, ScopeOptions options = {},
                                                const IStopState& stopState = ProcessStopState());

// "Data Scope-Gate(192.168.0.10) Port: 2".
QString DataScopeTitle(const DeviceInfo& info, int nPort);

// Opens the DataScope of a connected device's port (1-based) and tells the
// device to stop copying. A device with a DataScope open gets no second one:
// the user is told and the open one comes to the top. Null when no window opened.
CDataScopeView* OpenDataScopeForPort(CMdiFrame& mainFrame, IDeviceSource& source, DeviceKey key, int nPort);

// Asks for a capture file and replays it into a new window bound to no
// device, titled with the file's full path. Null when none opened.
CDataScopeView* OpenCaptureFile(CMdiFrame& mainFrame);

// Every open DataScope view reads its appearance again (Screen Settings).
void ReloadScopeViews(const CDocTemplateList& templates);
