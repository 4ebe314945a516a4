// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the windows of the other subsystems join the shell: the group bar,
// the port window, the capture file opener and the settings dialogs. The
// main frame calls these and never needs the subsystems' classes itself;
// a hook left empty makes its command disabled.

#include "devlink/device_key.h"

#include <QByteArray>
#include <functional>
#include <map>

class CDocTemplateList;
class CMainFrame;
class CNmsApp;
class IGroupTree;
class QDockWidget;

struct GroupBarParts {
    QDockWidget* pBar = nullptr; // owned by the frame once docked
    IGroupTree* pTree = nullptr; // lives as long as the bar
};

struct ShellHooks {
    // Creates the group bar with its tree; a bar without a tree fails the
    // frame's creation.
    std::function<GroupBarParts(CMainFrame&)> createGroupBar;
    // Opens or raises a device's port window.
    std::function<void(CMainFrame&, DeviceKey key)> openPortWindow;
    // File "Open": a capture file into a DataScope window.
    std::function<void(CMainFrame&)> openCaptureFile;
    // The modal settings dialogs by command id (Password, Path Setting,
    // Communication, Screen); each runs and is discarded.
    std::map<int, std::function<void(CMainFrame&)>> settingsDialogs;
};

// The hooks of the subsystems linked into the program.
ShellHooks DefaultShellHooks();

// Registers the overview, port and DataScope templates, in this order,
// then the all-devices list.
void RegisterDocTemplates(CDocTemplateList& templates, CNmsApp& app);
