// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The overview windows under test: a real main frame with the real group
// bar, group tree and overview template, a scripted Prompter, a fake
// program launcher and a port-window hook that records its slots. Devices
// come from slots filled directly or from loopback peers.

#include "devlink/link_preferences.h"
#include "fake_launcher.h"
#include "overview/group_bar.h"
#include "overview/group_tree_dlg.h"
#include "overview/overview_view.h"
#include "platform/ui/doc_template.h"
#include "shell/main_frame.h"
#include "support/scripted_prompter.h"

#include <gtest/gtest.h>
#include <memory>

class CTestPreferences final : public ILinkPreferences {
public:
    bool m_bAutoDelete = false;
    bool AutoDelete() const override { return m_bAutoDelete; }
    bool AutoSendaric() const override { return false; }
    bool AutoDataScope() const override { return false; }
};

// Fills a slot as the device link leaves it after a DeviceInfo.
CDeviceSocket& FillSlot(CDeviceLink& link, int nSlot, std::uint8_t macTail, const char* szName, const char* szGroup,
                        int nPorts, bool bConnected = true);

// The tree node of a group, or null.
QTreeWidgetItem* GroupNode(const CGroupTreeDlg& tree, const QString& group);
// Texts of the root's children, or of a group's devices.
QStringList GroupNames(const CGroupTreeDlg& tree);
QStringList DeviceNames(const CGroupTreeDlg& tree, const QString& group);

// Deletes the objects whose deletion was deferred to the event loop.
void RunDeferredDeletes();

class COverviewFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CMainFrame& Frame() { return *m_pFrame; }
    CDeviceLink& Link() { return m_pFrame->Link(); }
    CGroupTreeDlg& Tree() { return *static_cast<CGroupTreeDlg*>(m_pFrame->GroupTree()); }
    CGroupBar& Bar() { return *static_cast<CGroupBar*>(m_pFrame->GroupBar()); }

    // A device in a slot and in the tree, as a DeviceInfo leaves it.
    CDeviceSocket& AddDevice(int nSlot, std::uint8_t macTail, const char* szName, const char* szGroup, int nPorts = 4,
                             bool bConnected = true);
    void SelectGroup(const QString& group);
    // Selects the group in the tree and chooses "Group Overview"; null when
    // no window opened.
    CTavimoorNMSView* OpenOverview(const QString& group);
    CTavimoorNMSView* OverviewOf(const QByteArray& group);
    // The command's menu action, states refreshed along the active window's chain.
    QAction* MenuAction(int nId);
    // What the all-devices list of this frame is made with.
    OverviewHost AllDevicesHost();

    CScriptedPrompter m_prompter;
    CFakeLauncher m_launcher;
    CDocTemplateList m_templates;
    ShellHooks m_hooks;
    std::vector<int> m_portWindowSlots;
    std::unique_ptr<CMainFrame> m_pFrame;
};
