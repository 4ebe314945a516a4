// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a group overview window uses of the main frame: the device source,
// the group tree whose selection names the group a new window lists, the
// program launcher and prompts for the shortcuts, and the port window.
// The same window lists every device when bAllDevices is set.

#include "devlink/device_key.h"

#include <QByteArray>
#include <QDateTime>
#include <functional>

class IDeviceSource;
class CPrompter;
class CProgramLauncher;
class IGroupTree;

struct OverviewHost {
    IDeviceSource* pSource = nullptr;
    const IGroupTree* pTree = nullptr;
    CProgramLauncher* pLauncher = nullptr;
    CPrompter* pPrompter = nullptr;
    std::function<void(DeviceKey key)> openPortWindow;
    // The all-devices list: every device of every group, kept current from
    // the source's device events, with the time a lost device was lost.
    bool bAllDevices = false;
    std::function<QDateTime(const QByteArray& macText)> lostTime;

    bool IsComplete() const { return pSource && pTree && pLauncher && pPrompter; }
};
