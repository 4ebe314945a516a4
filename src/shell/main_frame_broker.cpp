// SPDX-License-Identifier: GPL-3.0-or-later
// The main frame attached to a fleet broker: the commands that attach and
// leave, the device port closed while attached, and the state in the status bar.

#include "shell/main_frame.h"

#include "res/command_ids.h"
#include "settings/settings_keys.h"
#include "shell/listen_state_text.h"
#include "overview/group_tree_access.h"

#include "platform/ui/doc_template.h"

#include <QDockWidget>

void CMainFrame::MapBrokerCommands()
{
    MapCommand(ID_BROKER_CONNECT, [this] { m_brokerMode.OfferConnect(); });
    MapCommand(
        ID_BROKER_DISCONNECT, [this] { m_brokerMode.Disconnect(); },
        [this](CCmdUI& cmdUI) { cmdUI.Enable(m_brokerMode.InBrokerMode()); });
    connect(&m_brokerMode, &CBrokerMode::StateChanged, this, &CMainFrame::ShowBrokerState);
    connect(&m_brokerMode, &CBrokerMode::Attached, this, &CMainFrame::OnBrokerAttached);
    connect(&m_brokerMode, &CBrokerMode::AboutToDetach, this, &CMainFrame::OnBrokerDetaching);
    connect(&m_brokerMode, &CBrokerMode::Detached, this, &CMainFrame::OnBrokerDetached);
}

void CMainFrame::OnBrokerAttached()
{
    // Devices report to their collectors now, not here.
    m_link.StopListening();
    m_shownListenResult = m_link.GetListenResult();
    if (IDeviceSource* pSource = m_brokerMode.Source())
        ShowSource(*pSource);
    ShowBrokerState();
}

void CMainFrame::OnBrokerDetaching()
{
    // The windows of the fleet's devices go before the fleet does.
    ShowSource(m_link.Source());
}

bool CMainFrame::MakeGroupBar()
{
    const GroupBarParts parts = m_hooks.createGroupBar(*this);
    if (!parts.pBar || !parts.pTree)
        return false;
    m_pGroupBar = parts.pBar;
    m_pGroupTree = parts.pTree;
    addDockWidget(Qt::LeftDockWidgetArea, m_pGroupBar);
    IDeviceSource& source = Source();
    source.SetGroupTree(m_pGroupTree);
    // A source shown again (the link after a broker) has devices already.
    for (DeviceKey key : source.Devices()) {
        const std::optional<SourceDevice> device = source.Device(key);
        if (!device || !device->bAnnounced)
            continue;
        m_pGroupTree->AddDevice(key);
        if (!device->IsConnected())
            m_pGroupTree->MarkDisconnected(key);
    }
    return true;
}

void CMainFrame::ShowSource(IDeviceSource& next)
{
    if (&next == &Source())
        return;
    // The device windows and lists of the shown source close; the lists
    // that were open open again over the next one.
    CDocTemplate* pAllDevices = Templates().At(kAllDevicesTemplatePosition);
    const bool bAllDevicesShown = pAllDevices && !pAllDevices->Documents().empty();
    CloseAllDocuments();
    const bool bEventsShown = m_pDeviceEvents && m_pDeviceEvents->isVisible();
    const bool bPortsShown = m_pAllPorts && m_pAllPorts->isVisible();
    delete m_pDeviceEvents;
    m_pDeviceEvents = nullptr;
    delete m_pAllPorts;
    m_pAllPorts = nullptr;
    IDeviceSource& shown = Source();
    shown.SetGroupTree(nullptr);
    for (DeviceKey key : shown.Devices())
        shown.SetTreeItem(key, nullptr);
    // Before the frame is created there is no bar yet: Create makes it.
    const bool bHadBar = m_pGroupBar != nullptr;
    const bool bBarShown = bHadBar && m_pGroupBar->isVisible();
    delete m_pGroupBar;
    m_pGroupBar = nullptr;
    m_pGroupTree = nullptr;
    m_pBrokerPorts.reset();
    m_pBrokerWatch.reset();

    m_pShownSource = &next == &m_link.Source() ? nullptr : &next;
    if (m_pShownSource) {
        m_pBrokerWatch = std::make_unique<CFleetWatch>(
            next, [this](const DeviceNotice& notice) { ShowDeviceNotice(notice); },
            [] { return ReadSettingNumber(Setting::DeviceNotices) != 0; });
        m_pBrokerPorts = std::make_unique<CAllPortsModel>(next);
    }
    if (bHadBar && MakeGroupBar() && !bBarShown)
        m_pGroupBar->hide();
    if (bAllDevicesShown)
        OpenAllDevices();
    if (bEventsShown)
        OpenDeviceEvents();
    if (bPortsShown)
        OpenAllPorts();
}

void CMainFrame::OnBrokerDetached()
{
    Listen(ReadSettingNumber(Setting::ListeningPort));
}

void CMainFrame::ShowBrokerState()
{
    if (m_brokerMode.InBrokerMode())
        SetIdleText(m_brokerMode.StateText());
    ShowSlotCount();
}
