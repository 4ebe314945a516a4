// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console's main window: the MDI frame with the main toolbar, the status
// bar, the group bar, the tray icon and the frame's commands. It owns the
// device link (slots, listening socket, open group overviews) for its whole
// life and opens the group overviews.

#include "devlink/device_link.h"
#include "fleet/all_ports_model.h"
#include "fleet/desktop_notice.h"
#include "fleet/fleet_watch.h"
#include "platform/ui/mdi_frame.h"
#include "devlink/settings_link_preferences.h"
#include "shell/broker_mode.h"
#include "shell/shell_hooks.h"
#include "shell/tray_icon.h"
#include "shell/workspace.h"
#include "store/device_store.h"

class CView;
class IGroupTree;
class QDockWidget;
class QLabel;
class QToolBar;

class CMainFrame : public CMdiFrame {
    Q_OBJECT
    // First, so that the link exists before the fleet views refer to it.
    ShellHooks m_hooks;
    CSettingsLinkPreferences m_preferences;
    CDeviceLink m_link;
    // The source the windows show; null: the link's. Before the members
    // that ask for Source() while they are made.
    IDeviceSource* m_pShownSource = nullptr;
    CFleetWatch m_fleet;
    CAllPortsModel m_allPorts{m_link.Source()};
    // The device events of earlier runs, and of this one for the next.
    CDeviceStore m_history;

public:
    CMainFrame(CPrompter& prompter, CDocTemplateList& templates, ShellHooks hooks, LinkTimings timings = {});
    ~CMainFrame() override;

    // The main frame of a view's window, or null before it sits in one.
    static CMainFrame* Of(const CView& view);

    // Attached to a fleet broker from the start, for this run (before Create).
    void SetBrokerStart(BrokerStartOptions options) { m_brokerStart = std::move(options); }
    // The creation steps: bars, tray icon, group bar, listening socket (or
    // the fleet broker of the last run), supervision. False when the frame
    // cannot be made.
    bool Create();

    CDeviceLink& Link() { return m_link; }
    // What the windows show devices from: the link's devices, or a fleet
    // broker's while attached.
    IDeviceSource& Source() { return m_pShownSource ? *m_pShownSource : m_link.Source(); }
    // The open group overviews of that source.
    CGroupDocTable& GroupDocs() { return Source().GroupDocs(); }
    IGroupTree* GroupTree() const { return m_pGroupTree; }
    QDockWidget* GroupBar() const { return m_pGroupBar; }
    QToolBar* MainToolBar() const { return m_pToolBar; }
    CTrayIcon& TrayIcon() { return m_trayIcon; }
    CFleetWatch& Fleet() { return m_pBrokerWatch ? *m_pBrokerWatch : m_fleet; }
    CWorkspace& Workspace() { return m_workspace; }
    CBrokerMode& BrokerMode() { return m_brokerMode; }

    // View, "All Devices": opens the list of every device, or brings it forward.
    void OpenAllDevices();
    // View, "Device Events": shows the event history window.
    void OpenDeviceEvents();
    QWidget* DeviceEventsWindow() const;
    // View, "All Ports": every reported port with its rates.
    void OpenAllPorts();
    QWidget* AllPortsWindow() const { return m_pAllPorts; }
    // A notice of lost or returning devices, at the desktop and in the status bar.
    void ShowDeviceNotice(const DeviceNotice& notice);
    // Where the last notice went: "tray", "bus" or "status bar"; empty before any.
    QString LastNoticeOutlet() const { return m_strLastNoticeOutlet; }

    // Opens the listening socket on the port and shows the outcome in the
    // status bar's idle text and the tray tip.
    bool Listen(std::uint32_t nPort);
    QString IdleText() const { return m_strIdleText; }

    // "Group Overview": opens the selected group's overview, or closes it
    // when it is open.
    void OpenGroupOverview();
    // WM_TREE_OPEN, queued as posted: null opens the selected group's
    // overview, a device node opens its port window while connected.
    void PostTreeOpen(TreeItemHandle hItem);
    void OnTreeOpen(TreeItemHandle hItem);
    // Opens or raises the port window of a connected device.
    void OpenPortWindowOf(DeviceKey key);
    // WM_TRAY_NOTIFY: a double click shows, restores and raises the frame.
    void OnTrayNotify(QSystemTrayIcon::ActivationReason reason);
    // Brings the frame, or its open modal dialog, to the front.
    void RestoreAndRaise();

    CTrayIcon m_trayIcon;

protected:
    void OnIdle() override;
    QList<QWidget*> ListedToolWindows() const override;
    // Keeps the window's placement for the next run.
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void MapFrameCommands();
    void MapToggle(int nId);
    void MapFleetCommands();
    void CreateStatusBar();
    void SetIdleText(const QString& text);

    IGroupTree* m_pGroupTree = nullptr;
    QDockWidget* m_pGroupBar = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QLabel* m_pMessagePane = nullptr;
    QString m_strIdleText;
    ListenResult m_shownListenResult;
    QWidget* m_pDeviceEvents = nullptr;
    QWidget* m_pAllPorts = nullptr;
    QString m_strLastNoticeOutlet;
    CSessionBusNotices m_busNotices;
    CWorkspace m_workspace{*this};
    // "N/256 slots": how full the slot table is.
    QLabel* m_pSlotsPane = nullptr;
    void ShowSlotCount();
    void AddFrameKeys(QWidget& window);
    // Opens the event history file and takes its events back.
    void KeepHistory();
    // The fleet broker's side: commands, and the windows following the mode.
    void MapBrokerCommands();
    void OnBrokerAttached();
    void OnBrokerDetaching();
    void OnBrokerDetached();
    void ShowBrokerState();
    // The group bar over Source(), holding the devices it has already.
    bool MakeGroupBar();
    // Closes the windows of the shown source and opens the group bar (and
    // the fleet windows that were open) over the next one.
    void ShowSource(IDeviceSource& next);
    CAllPortsModel& AllPorts() { return m_pBrokerPorts ? *m_pBrokerPorts : m_allPorts; }
    // The all-devices list's template: after the overview, port and DataScope ones.
    static constexpr int kAllDevicesTemplatePosition = 3;
    BrokerStartOptions m_brokerStart;
    CBrokerMode m_brokerMode{Prompter(), *this};
    // The fleet views of a broker's devices; none while local.
    std::unique_ptr<CFleetWatch> m_pBrokerWatch;
    std::unique_ptr<CAllPortsModel> m_pBrokerPorts;
};
