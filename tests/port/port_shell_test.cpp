// SPDX-License-Identifier: GPL-3.0-or-later
// The port window as the program links it: the main frame's hook opens it
// for a device node of the group tree.

#include "port/port_window.h"
#include "port/sendaric.h"
#include "platform/ui/document.h"
#include "platform/ui/list_control.h"
#include "res/command_ids.h"
#include "res/resource_tables.h"
#include "shell/main_frame.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"
#include "support/scripted_prompter.h"
#include "support/test_peer.h"
#include "support/free_port.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// Runs the real main frame with its default hooks against a fake device, from the listening socket
// to the opened port window. The frame listens on a free port, the peer connects and names itself,
// and opening the slot's tree node must create the view, switch the menu and send the device its
// start bytes.
TEST(PortWindowInTheProgram, DeviceNodeOfTheTreeOpensThePortWindowWhileConnected)
{
    InitResources();
    const quint16 wPort = FreeListenPort();
    WriteSettingNumber(Setting::ListeningPort, wPort);
    CScriptedPrompter prompter;
    CDocTemplateList templates;
    // Declared ahead of the templates because the port factory captures it by reference; it is
    // read only when the factory calls back, after the frame exists.
    std::unique_ptr<CMainFrame> pFrame;
    templates.Add(
        std::make_unique<CDocTemplate>(IDR_OVERVIEW, QString::fromUtf8(kOverviewDocString), DocTemplateFactories{}));
    templates.Add(std::make_unique<CDocTemplate>(IDR_PORT, QString::fromUtf8(kPortDocString),
                                                 PortTemplateFactories([&] { return &pFrame->Source(); })));
    pFrame = std::make_unique<CMainFrame>(prompter, templates, DefaultShellHooks());
    templates.SetMainFrame(pFrame.get());
    ASSERT_TRUE(pFrame->Create());
    pFrame->show();

    CTestPeer peer;
    ASSERT_TRUE(peer.Connect(wPort));
    peer.Send(MakeDeviceInfoFrame(7, "Dev1", "GroupA", 4));
    CDeviceSocket& slot = pFrame->Link().Slot(0);
    ASSERT_TRUE(WaitUntil([&] { return slot.IsIdentified(); }));
    // The group tree would have given the slot its node.
    static const int kNode = 0;
    // The node is known by its address alone, so the same pointer must go to SetTreeItem and
    // OnTreeOpen.
    pFrame->Link().SetTreeItem(0, &kNode);

    pFrame->OnTreeOpen(&kNode);
    auto* pView = dynamic_cast<CSendaric*>(slot.PortFormView());
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->GetDocument()->GetTitle(), QStringLiteral("Dev1-10.0.0.7"));
    EXPECT_EQ(pView->StatisticsList().GetItemCount(), 4);
    EXPECT_EQ(pFrame->CurrentMenuId(), IDR_PORT);
    const QByteArray monitorStart = QByteArray::fromHex("5303ff45");
    EXPECT_TRUE(WaitUntil([&] {
        peer.WaitForBytes(0, 0);
        return peer.Received().contains(monitorStart);
    }));

    // The frame goes while the prompter and templates it uses still live. No event loop runs here,
    // so deferred deletes are flushed by hand, and the message check then covers the teardown as
    // well.
    pFrame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(prompter.TakeMessages().isEmpty());
}

} // namespace
