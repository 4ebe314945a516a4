// SPDX-License-Identifier: GPL-3.0-or-later
// The main frame's fleet views: the all-devices list, the device events
// window, the all-ports list and the desktop notices of lost and returning
// devices.

#include "shell/main_frame.h"

#include "fleet/all_ports_window.h"
#include "fleet/desktop_notice.h"
#include "fleet/device_events_window.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"
#include "platform/ui/view.h"
#include "res/command_ids.h"
#include "settings/history_setting.h"
#include "settings/settings_keys.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QStatusBar>

namespace {
// The console's own event file beside the collector's registry, so both can
// run for one user: $XDG_STATE_HOME/tavimoor, else ~/.local/state/tavimoor.
QString HistoryPath()
{
    QString folder = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative path would depend on the working directory, so a value such as "state" is treated
    // like an unset one.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.local/state");
    // Cleaning removes doubled separators: "/var/state/" gives
    // "/var/state/tavimoor/console-events.sqlite".
    return QDir::cleanPath(folder + QStringLiteral("/tavimoor/console-events.sqlite"));
}

// Ten seconds, in milliseconds, for device notices and for the history failure message.
constexpr int kStatusNoticeMs = 10000;
} // namespace

void CMainFrame::MapFleetCommands()
{
    MapCommand(
        ID_ALL_DEVICES, [this] { OpenAllDevices(); },
        [this](CCmdUI& cmdUI) {
            // The list counts as open while its template has a document, so no separate flag has
            // to be kept in step. A null template disables the command.
            CDocTemplate* pTemplate = Templates().At(kAllDevicesTemplatePosition);
            cmdUI.Enable(pTemplate != nullptr);
            cmdUI.SetCheck(pTemplate && !pTemplate->Documents().empty());
        });
    MapCommand(ID_DEVICE_EVENTS, [this] { OpenDeviceEvents(); });
    MapCommand(ID_ALL_PORTS, [this] { OpenAllPorts(); });
    // Flips the stored setting between 0 and 1, and any other non-zero value counts as on. The
    // fleet watches are given a function that reads this setting rather than a copy of its value.
    MapCommand(
        ID_DEVICE_NOTICES,
        [] { WriteSettingNumber(Setting::DeviceNotices, ReadSettingNumber(Setting::DeviceNotices) ? 0 : 1); },
        [](CCmdUI& cmdUI) {
            cmdUI.Enable();
            cmdUI.SetCheck(ReadSettingNumber(Setting::DeviceNotices) != 0);
        });
}

void CMainFrame::OpenAllDevices()
{
    CDocTemplate* pTemplate = Templates().At(kAllDevicesTemplatePosition);
    if (!pTemplate)
        return;
    // At most one list is opened through here. If a document exists, its window is brought forward
    // where it has one, and no second document is made either way.
    if (!pTemplate->Documents().empty()) {
        CView* pView = pTemplate->Documents().front()->FirstView();
        if (pView && pView->GetParentFrame())
            ActivateChildFrame(pView->GetParentFrame());
        return;
    }
    if (CDocument* pDoc = pTemplate->OpenNewDocument())
        pDoc->SetTitle(QStringLiteral("All Devices"));
}

void CMainFrame::OpenDeviceEvents()
{
    // Built on first use and then kept. ShowSource deletes the window and nulls the pointer when
    // the source changes, so the next call builds one over the new Fleet() history.
    if (!m_pDeviceEvents) {
        // The kept history of earlier runs is the local devices'.
        auto* pWindow =
            new CDeviceEventsWindow(Fleet().History(), Prompter(), m_pBrokerWatch ? nullptr : &m_history, this);
        // Closing must only hide the window, since m_pDeviceEvents is a plain pointer that would
        // dangle if the window deleted itself.
        pWindow->setAttribute(Qt::WA_DeleteOnClose, false);
        // Set before the signal is connected, so that loading the stored value cannot be written
        // back as a user's change.
        pWindow->SetRetentionDays(ReadEventRetentionDays());
        connect(pWindow, &CDeviceEventsWindow::RetentionDaysChanged, this,
                [](std::uint32_t nDays) { WriteEventRetentionDays(nDays); });
        AddFrameKeys(*pWindow);
        m_pDeviceEvents = pWindow;
    }
    m_pDeviceEvents->show();
    m_pDeviceEvents->raise();
    m_pDeviceEvents->activateWindow();
}

void CMainFrame::OpenAllPorts()
{
    if (!m_pAllPorts) {
        // The window stays tied to the model AllPorts() returns now, the broker's or the local
        // one. ShowSource therefore deletes the window before it drops a broker's model.
        m_pAllPorts = new CAllPortsWindow(AllPorts(), Prompter(), this);
        m_pAllPorts->setAttribute(Qt::WA_DeleteOnClose, false);
        AddFrameKeys(*m_pAllPorts);
    }
    m_pAllPorts->show();
    m_pAllPorts->raise();
    m_pAllPorts->activateWindow();
}

void CMainFrame::AddFrameKeys(QWidget& window)
{
    // The frame's keys (Ctrl+O, ...) work in the window too.
    for (QAction* pAction : findChildren<QAction*>()) {
        // The action itself is added, not a copy, so its handler and enabled state stay shared
        // with the frame. Actions created after this call are not picked up.
        if (!pAction->shortcut().isEmpty())
            window.addAction(pAction);
    }
}

QWidget* CMainFrame::DeviceEventsWindow() const
{
    return m_pDeviceEvents;
}

QList<QWidget*> CMainFrame::ListedToolWindows() const
{
    // Either entry is null until its window is first opened, and again after ShowSource has
    // removed it.
    return {m_pDeviceEvents, m_pAllPorts};
}

void CMainFrame::ShowDeviceNotice(const DeviceNotice& notice)
{
    // The outlets are passed as functions so that ShowNotice can choose among them. The tray and
    // the session bus hand back a result; the status bar has none to give.
    NoticeOutlets outlets;
    outlets.tray = [this](const QString& strNoticeTitle, const QString& strNoticeText) {
        return m_trayIcon.ShowMessage(strNoticeTitle, strNoticeText);
    };
    outlets.sessionBus = [this](const DeviceNotice& busNotice) { return m_busNotices.Notify(busNotice); };
    outlets.statusBar = [this](const QString& strNoticeText) {
        statusBar()->showMessage(strNoticeText, kStatusNoticeMs);
    };
    m_strLastNoticeOutlet = ShowNotice(outlets, notice);
}

void CMainFrame::KeepHistory()
{
    QString error;
    // The file is handed to the watch only if it opened, and error holds the reason from whichever
    // step failed. This uses m_fleet and not Fleet(), because the kept history is for local
    // devices even when a broker is attached.
    if (m_history.Open(HistoryPath(), error) && m_fleet.KeepHistoryIn(m_history, ReadEventRetentionDays(), error))
        return;
    // The console works on; only the history of this run is not kept.
    statusBar()->showMessage(QStringLiteral("Device events are not kept: %1").arg(error), kStatusNoticeMs);
}

void CMainFrame::ShowSlotCount()
{
    // A broker resumed early in Create can report its state before the status bar is built.
    if (!m_pSlotsPane)
        return;
    // A broker's fleet has no slot table.
    if (const CBrokerFleet* pFleet = m_brokerMode.Fleet()) {
        m_pSlotsPane->setText(QStringLiteral("%1 devices").arg(pFleet->DeviceCount()));
        m_pSlotsPane->setToolTip(QStringLiteral("Devices on the fleet broker"));
        return;
    }
    m_pSlotsPane->setToolTip(QStringLiteral("Device slots in use"));
    // With 3 of 256 slots taken this reads "3/256 slots".
    m_pSlotsPane->setText(QStringLiteral("%1/%2 slots").arg(m_link.UsedSlotCount()).arg(m_link.SlotCount()));
}
