// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The open windows of a session as the profile keeps them, one JSON text:
// what each window shows (a group's overview, a device's port window by
// MAC, the all-devices list, the device events), where it was, and how its
// list was set up (column widths and sort order, filter text and state).
// A damaged or hand-edited text gives what can be read of it, never more
// than kMaxWorkspaceWindows windows.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <vector>

enum class WorkspaceKind { GroupOverview, PortWindow, AllDevices, DeviceEvents };

struct WorkspaceWindow {
    WorkspaceKind kind = WorkspaceKind::AllDevices;
    QByteArray key; // the group's bytes, or the device's MAC text
    QRect geometry;
    QByteArray header; // QHeaderView::saveState of the list
    QString filter;
    int nState = 0; // the state filter: All, Connected, Lost

    bool operator==(const WorkspaceWindow&) const = default;
};

inline constexpr int kMaxWorkspaceWindows = 300;

QString WorkspaceText(const std::vector<WorkspaceWindow>& windows);
std::vector<WorkspaceWindow> ParseWorkspace(const QString& text);
