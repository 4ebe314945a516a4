// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// DataScope windows under test: an MDI frame with the three templates (the
// DataScope's real, the others empty), a device link on a loopback port with
// devices played by the test, a scripted Prompter, and the temporary folder
// of the test's own.

#include "datascope/data_scope_view.h"
#include "datascope/scope_options.h"
#include "devlink/device_link.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/mdi_frame.h"
#include "devlink/settings_link_preferences.h"
#include "support/scripted_prompter.h"
#include "support/test_peer.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>

class CScopeWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A device that connected and told its identity (name "Gate", IP
    // 10.0.0.<macTail>), in the given slot; what it received so far is dropped.
    std::unique_ptr<CTestPeer> ConnectDevice(int nExpectedSlot, std::uint8_t macTail = 10);
    // The DataScope of a port of the device in the slot, through the opener.
    CDataScopeView* OpenScope(int nSlot, int nPort);
    // A window bound to no device, as a capture file opens (empty timeline).
    CDataScopeView* OpenUnbound();
    // Sends ScopeRecords from the device and waits until the view took them.
    void DeliverRecords(CTestPeer& peer, CDataScopeView& view, const std::vector<QByteArray>& records);
    // The command frames the device received since the last call; every
    // command the link sent to it so far is in.
    QByteArray TakeCommands(CTestPeer& peer);

    // The command's state as its menu item and button show it.
    struct CommandState {
        bool bEnabled;
        bool bChecked;
    };
    CommandState StateOf(CDataScopeView& view, int nId);
    bool Execute(CDataScopeView& view, int nId);

    // The view's client area as its paint draws it.
    static QImage Render(CDataScopeView& view);
    int OpenScopeCount() const;

    ScopeOptions m_options{CTimelineModel::kLiveCapacity, 20, 30};
    QTemporaryDir m_tempFolder;
    CScriptedPrompter m_prompter;
    CSettingsLinkPreferences m_preferences;
    CDocTemplateList m_templates;
    std::unique_ptr<CMdiFrame> m_pFrame;
    std::unique_ptr<CDeviceLink> m_pLink;
    std::map<const CTestPeer*, int> m_peerSlots;
};

// Four command bytes as the console sends them.
QByteArray CommandBytes(int nCommand, int nArgument);
