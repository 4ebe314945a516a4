// SPDX-License-Identifier: GPL-3.0-or-later
// The main frame attached to a fleet broker: the commands that attach and
// leave, the device port closed while attached, and the state in the status bar.

#include "shell/main_frame.h"

#include "res/command_ids.h"
#include "settings/settings_keys.h"
#include "shell/listen_state_text.h"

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
    ShowBrokerState();
}

void CMainFrame::OnBrokerDetaching()
{
    // The windows of the fleet's devices go with it.
    CloseAllDocuments();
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
