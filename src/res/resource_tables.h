// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command strings, menus and toolbars of the console, and the texts
// and image files the windows take from the resources.

#include "platform/ui/command_table.h"

#include <QStringList>
#include <span>

std::span<const CommandInfo> CommandStrings();
std::span<const MenuTable> MenuTables();
// Null for an id without a toolbar.
const ToolbarTable* FindToolbar(int nId);

// Makes the compiled-in images and icons reachable (call once at start).
void InitResources();

inline constexpr const char* kAppTitle = "TavimoorNMS"; // profile name, message box captions
// The desktop entry and AppStream id the program is installed under.
inline constexpr const char* kDesktopFileName = "io.github.varnothell.TavimoorNMS";
inline constexpr const char* kWindowTitle = "Sendaric";
inline constexpr const char* kAboutTitle = "About Sendaric";
inline constexpr const char* kAboutText = "Sendaric Version 2.0";
inline constexpr const char* kAboutLicenseText =
    "Copyright \u00A9 2026 Varnothell\n\n"
    "This program is free software: you can redistribute it and/or modify it under the terms of the "
    "GNU General Public License as published by the Free Software Foundation, either version 3 of the "
    "License, or (at your option) any later version (GPL-3.0-or-later).\n\n"
    "This program comes with ABSOLUTELY NO WARRANTY.";
inline constexpr const char* kSocketsFailedText = "Windows sockets initialization failed.";

inline constexpr const char* kOverviewDocString =
    "\nTavimo\nTavimo\nDavevo Files (*.nms)\n.nms\nNMS.Document\nTavimo Document";
inline constexpr const char* kPortDocString = "\nPort\nPort\nSendaric\n(*.ptr)\n.ptr\nPort.Document\nPort Document";
inline constexpr const char* kAllDevicesDocString = "\nAll Devices\nAll Devices";
inline constexpr const char* kDataScopeDocString =
    "\nDataScope\nDataScope\nDataScopeView\n(*.cap)\n.cap\nDataScope.Document\nDataScope Document";

// Images, as resource paths.
inline constexpr const char* kProgramIcon = ":/icons/program.svg";
// Overview list: 0 connection up, 1 connection down.
QStringList DeviceImages();
// Group tree: globe, folder closed, folder open, device, device lost.
QStringList TreeImages();
// Port lists: 0 port disabled (grey), 1 demon terminated (red), 2 demon
// started (green); the fourth, for a status no lamp stands for, is not one
// of the device's values.
QStringList StatusLampImages();
