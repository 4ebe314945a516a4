// SPDX-License-Identifier: GPL-3.0-or-later
// The context menu of the port window's lists: Reset Count on the selected
// ports after one question naming how many, the DataScope of the selected
// port, the selected rows copied as text; opened by the keyboard too.

#include "port_fixture.h"
#include "datascope/data_scope_open.h"
#include "res/command_ids.h"
#include "platform/ui/list_control.h"
#include "port/port_window.h"
#include "support/event_wait.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>

namespace {

// Drives the port window's list menu end to end: a fake peer connects as a device, mouse clicks
// pick two rows, Shift+F10 opens the menu, and its actions are triggered by object name. Results
// are read where they land, as bytes at the peer, questions in the scripted prompter, events of
// the link, clipboard text or open documents. Each test starts from the same selection, and an
// answer has to be set before the action that asks for it is triggered.
class CPortMenuTest : public CPortFixture {
protected:
    // A four-port device's window with ports 1 and 3 picked with Ctrl.
    CSendaric* OpenWithTwoPorts(CTestPeer& peer)
    {
        CSendaric* pView = OpenPortWindowFor(ConnectDevice(peer, 7, "Dev1", 4));
        if (!pView)
            return nullptr;
        auto* pStatView = static_cast<QAbstractItemView*>(pView->StatisticsList().ItemView());
        // A plain click leaves row 0 alone selected; the Ctrl click then adds row 2. Rows count
        // from 0 and ports from 1, so these are ports 1 and 3, with port 2 left out between them
        // to show up any command sent to a whole range.
        QTest::mouseClick(pStatView->viewport(), Qt::LeftButton, {}, pView->StatisticsList().ItemRect(0).center());
        QTest::mouseClick(pStatView->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          pView->StatisticsList().ItemRect(2).center());
        // Drops what the peer got while connecting and opening, so later checks see only what the
        // menu caused.
        peer.TakeReceived();
        return pView;
    }
    // Opens the shown list's menu with Shift+F10, as a keyboard user does.
    QMenu* MenuByKey(CSendaric& view)
    {
        // Every menu has the same object name, so one closed but not yet deleted could be found
        // below in place of the new one, and the visibility check would then return null.
        RunDeferredDeletes(); // the menus closed before
        QWidget* pItems = view.ShownList().ItemView();
        pItems->setFocus();
        QTest::keyClick(pItems, Qt::Key_F10, Qt::ShiftModifier);
        QMenu* pMenu = view.findChild<QMenu*>(QStringLiteral("portMenu"));
        return pMenu && pMenu->isVisible() ? pMenu : nullptr;
    }
    static QAction* Item(QMenu& menu, const char* szName)
    {
        return menu.findChild<QAction*>(QString::fromLatin1(szName));
    }
};

TEST_F(CPortMenuTest, ResetCountAsksOnceNamingHowManyAndReachesEachSelectedPort)
{
    CTestPeer peer;
    CSendaric* pView = OpenWithTwoPorts(peer);
    ASSERT_NE(pView, nullptr);
    // No comes first, so the peer's bytes are still free of resets when Yes is tried on the same
    // selection.
    for (bool bYes : {false, true}) {
        QMenu* pMenu = MenuByKey(*pView);
        ASSERT_NE(pMenu, nullptr);
        QAction* pReset = Item(*pMenu, "menuResetPorts");
        ASSERT_NE(pReset, nullptr);
        EXPECT_EQ(pReset->text(), QStringLiteral("&Reset Count (2 ports)..."));
        EXPECT_TRUE(pReset->isEnabled());
        m_prompter.AnswerYesNo(bYes);
        pReset->trigger();
        pMenu->close();
        EXPECT_EQ(m_prompter.TakeQuestions(),
                  QStringList{QStringLiteral("Reset the data counts of 2 ports of this device?")});
        if (!bYes) {
            // Lets anything wrongly sent arrive first; without this the count of 0 could pass too
            // early.
            DrainEvents();
            EXPECT_EQ(peer.TakeReceived().count(QByteArray("\x53\x06", 2)), 0) << "No sends nothing";
        }
    }
    // Port 3 is the later of the two, so once its command is here the one for port 1 is too.
    ASSERT_TRUE(WaitForCommand(peer, CMD_RESET_COUNT, 3));
    const QByteArray received = peer.Received();
    // Joining both commands demands port 1 first and port 3 directly after it; the count of 2
    // below rules out a repeat or a reset of port 2.
    EXPECT_TRUE(received.contains(CommandBytes(CMD_RESET_COUNT, 1) + CommandBytes(CMD_RESET_COUNT, 3)))
        << received.toHex(' ').constData();
    EXPECT_EQ(received.count(QByteArray("\x53\x06", 2)), 2);
}

TEST_F(CPortMenuTest, ADeviceGoneWhileAskedGetsNoReset)
{
    CTestPeer peer;
    CSendaric* pView = OpenWithTwoPorts(peer);
    ASSERT_NE(pView, nullptr);
    int nCommands = 0;
    // Counted at the link, since a closed peer can no longer show what was sent to it.
    QObject::connect(m_pLink.get(), &CDeviceLink::DeviceEventOccurred,
                     [&](const DeviceEvent& event) { nCommands += event.kind == DeviceEventKind::Command; });
    QMenu* pMenu = MenuByKey(*pView);
    ASSERT_NE(pMenu, nullptr);
    m_prompter.AnswerYesNo(true);
    // The connection drops after the menu item was triggered but before Yes is returned, so a
    // check made only when the menu opened would not be enough.
    m_prompter.WhileNextQuestionOpen([&] {
        peer.Close();
        ASSERT_TRUE(WaitUntil([&] { return !pView->ShowsConnectedDevice(); }));
    });
    Item(*pMenu, "menuResetPorts")->trigger();
    pMenu->close();
    EXPECT_EQ(m_prompter.TakeQuestions().size(), 1);
    EXPECT_EQ(nCommands, 0) << "nothing is reported as sent to a device that is gone";
    // Lost: the lists' menu offers nothing to send.
    pMenu = MenuByKey(*pView);
    ASSERT_NE(pMenu, nullptr);
    EXPECT_FALSE(Item(*pMenu, "menuResetPorts")->isEnabled());
    EXPECT_FALSE(Item(*pMenu, "menuDataScope")->isEnabled());
    EXPECT_TRUE(Item(*pMenu, "menuCopy")->isEnabled());
    pMenu->close();
}

TEST_F(CPortMenuTest, DataScopeAndCopyFromEitherList)
{
    CTestPeer peer;
    CSendaric* pView = OpenWithTwoPorts(peer);
    ASSERT_NE(pView, nullptr);
    for (int nId : {ID_PORT_SETTINGS, ID_PORT_STATISTICS}) {
        // The rows were picked in the statistics list, yet the settings list must offer the same
        // two ports.
        ASSERT_TRUE(RunCommand(*pView, nId));
        QMenu* pMenu = MenuByKey(*pView);
        ASSERT_NE(pMenu, nullptr) << nId;
        Item(*pMenu, "menuCopy")->trigger();
        pMenu->close();
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_EQ(copied, pView->ShownList().SelectedItemsText()) << nId;
        const QStringList lines = copied.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 3) << copied.toStdString(); // the heading and the two ports
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Port\t"))) << copied.toStdString();
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("P1\t"))) << copied.toStdString();
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("P3\t"))) << copied.toStdString();
    }
    QMenu* pMenu = MenuByKey(*pView);
    ASSERT_NE(pMenu, nullptr);
    // Two ports are still selected here, but just one DataScope document may open.
    Item(*pMenu, "menuDataScope")->trigger();
    pMenu->close();
    EXPECT_EQ(OpenDocumentCount(kDataScopeTemplatePosition), 1);
    EXPECT_TRUE(WaitForCommand(peer, CMD_STOP, kAllPorts));
}

} // namespace
