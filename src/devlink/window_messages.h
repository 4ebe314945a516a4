// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Numbers of the messages the sockets and windows post to the device link
// and the main frame (the system's first user message plus an offset).

inline constexpr unsigned WM_USER_BASE = 0x400;
inline constexpr unsigned WM_TRAY_NOTIFY = WM_USER_BASE + 10;
inline constexpr unsigned WM_DEVICE_ACCEPT = WM_USER_BASE + 100;
inline constexpr unsigned WM_DEVICE_RECEIVE = WM_USER_BASE + 102;
inline constexpr unsigned WM_DEVICE_CLOSED = WM_USER_BASE + 103;
inline constexpr unsigned WM_DEVICE_INFO = WM_USER_BASE + 104;
inline constexpr unsigned WM_ACTIVE_PORTS_CHANGED = WM_USER_BASE + 105;
inline constexpr unsigned WM_TREE_OPEN = WM_USER_BASE + 110;

// Column of the overview list that shows the active ports.
inline constexpr int kActivePortsColumn = 6;
inline constexpr int kSupervisionTimerId = 10000;
