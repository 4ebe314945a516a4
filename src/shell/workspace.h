// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The workspace of the main frame: on exit the open windows (group
// overviews, port windows by MAC, the all-devices list, the device events,
// the all-ports list, DataScopes by MAC and port) with their places and list
// set-up go to the profile; at the next start they are offered back as
// "Restore Workspace" says (never, ask, always).
// A group's overview, a device's port window or DataScope opens once that
// group or device is there.

#include "devlink/device_events.h"
#include "shell/workspace_format.h"

#include <QObject>
#include <vector>

class CMainFrame;
class CTavimoorNMSView;

class CWorkspace final : public QObject {
    Q_OBJECT
public:
    explicit CWorkspace(CMainFrame& frame);

    void Save();
    // Reads the saved windows and, when the setting lets it, opens them.
    void Offer();
    // Windows still waiting for their group or device.
    int PendingCount() const { return int(m_pending.size()); }

private:
    std::vector<WorkspaceWindow> OpenWindows() const;
    void OpenPending();
    bool OpenGroup(const WorkspaceWindow& window);
    // The connected device with the MAC whose identity is handled; invalid when none.
    DeviceKey ConnectedDevice(const QByteArray& macText) const;
    bool OpenPort(const WorkspaceWindow& window);
    bool OpenScope(const WorkspaceWindow& window);
    void ApplyList(CTavimoorNMSView& view, const WorkspaceWindow& window);
    void Place(QWidget* pFrame, const QRect& geometry);

    CMainFrame& m_frame;
    std::vector<WorkspaceWindow> m_pending;
};
