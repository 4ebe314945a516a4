// SPDX-License-Identifier: GPL-3.0-or-later
// The workspace of the program's main frame for the windows of ports: the
// all-ports list comes back with its place, sort order and filter; a
// DataScope comes back on the same port once its device reports again.

#include "datascope/data_scope_open.h"
#include "datascope/data_scope_view.h"
#include "devlink/wire.h"
#include "platform/ui/child_frame.h"
#include "port/port_window.h"
#include "res/command_ids.h"
#include "res/resource_tables.h"
#include "settings/settings_keys.h"
#include "shell/main_frame.h"
#include "support/event_wait.h"
#include "support/free_port.h"
#include "support/scripted_prompter.h"
#include "support/test_peer.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

class CScopeWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitResources();
        WriteSettingNumber(Setting::ListeningPort, FreeListenPort());
        WriteSettingNumber(Setting::RestoreWorkspace, kRestoreAlways);
        m_templates.Add(std::make_unique<CDocTemplate>(IDR_OVERVIEW, QString::fromUtf8(kOverviewDocString),
                                                       DocTemplateFactories{}));
        m_templates.Add(std::make_unique<CDocTemplate>(IDR_PORT, QString::fromUtf8(kPortDocString),
                                                       PortTemplateFactories([this] { return &m_pFrame->Source(); })));
        m_templates.Add(std::make_unique<CDocTemplate>(IDR_DATASCOPE, QString::fromUtf8(kDataScopeDocString),
                                                       DataScopeTemplateFactories(m_prompter)));
        Start();
    }
    void TearDown() override
    {
        m_pFrame.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void Start()
    {
        m_pFrame = std::make_unique<CMainFrame>(m_prompter, m_templates, DefaultShellHooks());
        m_templates.SetMainFrame(m_pFrame.get());
        ASSERT_TRUE(m_pFrame->Create());
        ASSERT_TRUE(m_pFrame->Link().GetListenResult().bListening);
        m_pFrame->show();
        DrainEvents(); // the workspace is offered once the frame runs
    }
    void Restart()
    {
        m_pFrame->close();
        TearDown();
        Start();
    }
    // Connects a device with four ports and waits until it is known.
    void Connect(CTestPeer& peer)
    {
        ASSERT_TRUE(peer.Connect(m_pFrame->Link().GetListenResult().wPort));
        peer.Send(MakeDeviceInfoFrame(7, "Press", "Line", 4));
        ASSERT_TRUE(WaitUntil([&] { return m_pFrame->Link().Slot(0).IsIdentified(); }));
    }
    CDataScopeView* Scope() { return dynamic_cast<CDataScopeView*>(m_pFrame->Link().Slot(0).ScopeView()); }

    CScriptedPrompter m_prompter;
    CDocTemplateList m_templates;
    std::unique_ptr<CMainFrame> m_pFrame;
};

TEST_F(CScopeWorkspaceTest, AllPortsAndTheDataScopeOfAPortComeBack)
{
    {
        CTestPeer press;
        Connect(press);
        CDataScopeView* pScope = OpenDataScopeForPort(*m_pFrame, m_pFrame->Source(), LocalDeviceKey(0), 3);
        ASSERT_NE(pScope, nullptr);
        pScope->GetParentFrame()->setGeometry(30, 20, 420, 260);
        m_pFrame->OpenAllPorts();
        QWidget* pPorts = m_pFrame->AllPortsWindow();
        pPorts->findChild<QTreeView*>(QStringLiteral("portList"))->sortByColumn(1, Qt::DescendingOrder);
        pPorts->findChild<QLineEdit*>(QStringLiteral("portFilter"))->setText(QStringLiteral("press"));
        pPorts->setGeometry(40, 50, 910, 330);
        Restart();
    }
    // The list is there at once; the DataScope waits for its device.
    QWidget* pPorts = m_pFrame->AllPortsWindow();
    ASSERT_NE(pPorts, nullptr);
    EXPECT_TRUE(pPorts->isVisible());
    EXPECT_EQ(pPorts->geometry(), QRect(40, 50, 910, 330));
    EXPECT_EQ(pPorts->findChild<QLineEdit*>(QStringLiteral("portFilter"))->text(), QStringLiteral("press"));
    const QHeaderView* pHeader = pPorts->findChild<QTreeView*>(QStringLiteral("portList"))->header();
    EXPECT_EQ(pHeader->sortIndicatorSection(), 1);
    EXPECT_EQ(pHeader->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(m_pFrame->Workspace().PendingCount(), 1);

    CTestPeer back;
    Connect(back);
    ASSERT_TRUE(WaitUntil([&] { return Scope() != nullptr; }));
    EXPECT_EQ(Scope()->GetPort(), 3);
    EXPECT_EQ(Scope()->GetParentFrame()->geometry(), QRect(30, 20, 420, 260));
    EXPECT_EQ(m_pFrame->Workspace().PendingCount(), 0);
    // It watches the device as one opened by hand does: the device is told to stop copying.
    const CommandFrame frame = BuildCommandFrame(CMD_STOP, kAllPorts);
    const QByteArray stop(reinterpret_cast<const char*>(frame.bytes.data()), frame.length);
    EXPECT_TRUE(WaitUntil([&] {
        back.WaitForBytes(0, 0);
        return back.Received().contains(stop);
    }));
}

} // namespace
