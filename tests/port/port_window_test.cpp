// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and closing port windows: title, the device's commands, one window
// per device, the DataScope of the selected port, the frame and its toolbar.

#include "port_fixture.h"

#include "datascope/data_scope_open.h"
#include "datascope/data_scope_view.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/document.h"
#include "platform/ui/list_control.h"
#include "port/port_frame.h"
#include "port/port_window.h"
#include "res/command_ids.h"
#include "support/event_wait.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {
// Drives port windows and their DataScopes against a test peer that plays the device. A test
// connects the peer, opens the window of the slot it landed in, then runs commands or sends mouse
// events. It checks the result on two sides: the widgets and documents, and the command bytes that
// reached the peer. The device slot ties these together, as it points to the port and DataScope
// windows open for it. Connection changes and device traffic arrive through the event loop, so the
// tests wait for them before they go on.
CDataScopeView* ScopeView(CDeviceLink& link, int nSlot)
{
    return dynamic_cast<CDataScopeView*>(link.Slot(nSlot).ScopeView());
}

// The button's image as it is painted now: its icon-sized middle.
QImage PaintedIcon(QToolButton& button)
{
    // Centring an icon-sized rectangle in the button leaves out the frame and margins, which the
    // style draws and the icon does not determine.
    const QRect iconRect = QStyle::alignedRect(button.layoutDirection(), Qt::AlignCenter, button.iconSize(),
                                               button.rect());
    return button.grab(iconRect).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Whether the painted image shows the icon's image of the mode wherever that
// image is opaque (the style's button face shows through elsewhere).
bool ShowsIconMode(const QImage& painted, const QIcon& icon, QIcon::Mode mode)
{
    const QImage image = icon.pixmap(painted.size(), mode).toImage().convertToFormat(QImage::Format_ARGB32);
    // An icon can deliver a smaller pixmap than asked for. Unequal sizes count as no match, which
    // also keeps the pixel loop inside both images.
    if (image.size() != painted.size())
        return false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Partly transparent pixels are skipped along with the clear ones: their painted
            // colour is a blend with the button face and could not equal the icon's own.
            if (qAlpha(image.pixel(x, y)) == 255 && image.pixel(x, y) != painted.pixel(x, y))
                return false;
        }
    }
    return true;
}
} // namespace

TEST_F(CPortFixture, OpeningTitlesTheWindowLinksTheSlotAndStartsTheReports)
{
    CTestPeer peer;
    const int nSlot = ConnectDevice(peer, 7, "Dev1", 2);
    ASSERT_GE(nSlot, 0);
    // Discards what the connection itself sent, so that the start command awaited at the end can
    // only come from opening the window.
    peer.TakeReceived();
    CSendaric* pView = OpenPortWindowFor(nSlot);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->GetDocument()->GetTitle(), QStringLiteral("Dev1-10.0.0.7"));
    // The slot holds the document through its device interface, so the view's document is
    // converted to that interface before the pointers are compared.
    EXPECT_EQ(m_pLink->Slot(nSlot).PortDoc(), dynamic_cast<IDeviceDocument*>(pView->GetDocument()));
    EXPECT_EQ(pView->GetDevice(), LocalDeviceKey(nSlot));
    EXPECT_TRUE(WaitForCommand(peer, CMD_MONITOR_START, 0xFF));
}

TEST_F(CPortFixture, SecondOpenBringsTheWindowForward)
{
    CTestPeer peer1, peer2;
    const int nSlot1 = ConnectDevice(peer1, 1, "One", 1);
    const int nSlot2 = ConnectDevice(peer2, 2, "Two", 1);
    CSendaric* pFirst = OpenPortWindowFor(nSlot1);
    ASSERT_NE(OpenPortWindowFor(nSlot2), nullptr);
    // The second window has to be in front at this point; otherwise the final check would pass
    // even if the repeated open did nothing.
    ASSERT_NE(m_pFrame->MdiArea()->activeSubWindow(), pFirst->GetParentFrame());

    OpenPortWindowFor(nSlot1);
    EXPECT_EQ(OpenDocumentCount(1), 2);
    EXPECT_EQ(m_pFrame->MdiArea()->activeSubWindow(), pFirst->GetParentFrame());
}

TEST_F(CPortFixture, FrameIsThreeHundredEightyHighWithThePortToolbarOnTheLeft)
{
    CTestPeer peer;
    CSendaric* pView = OpenPortWindowFor(ConnectDevice(peer, 7, "Dev1", 1));
    ASSERT_NE(pView, nullptr);
    auto* pFrame = dynamic_cast<CPortFrame*>(pView->GetParentFrame());
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->height(), CPortFrame::kHeight);
    QToolBar* pBar = pFrame->PortToolBar();
    EXPECT_EQ(pFrame->InnerWindow()->toolBarArea(pBar), Qt::LeftToolBarArea);
    EXPECT_EQ(pBar->allowedAreas(), Qt::LeftToolBarArea);

    std::vector<int> ids;
    // Separators are recorded as 0, so the comparison covers the grouping as well as the commands
    // and their order.
    for (QAction* pAction : pBar->actions())
        ids.push_back(pAction->isSeparator() ? 0 : pFrame->Actions().IdOf(pAction));
    const std::vector<int> expected = {ID_LOGGING_START, ID_SAVE_LOG,       0, ID_PORT_STATISTICS,
                                       ID_PORT_SETTINGS, ID_PORT_DATASCOPE, 0, ID_RESET_COUNT};
    EXPECT_EQ(ids, expected);
    for (QAction* pAction : pBar->actions()) {
        if (!pAction->isSeparator()) {
            EXPECT_FALSE(pAction->icon().pixmap(32, 32, QIcon::Normal).isNull());
            EXPECT_FALSE(pAction->icon().pixmap(32, 32, QIcon::Active).isNull());
        }
    }

    EXPECT_TRUE(IsChecked(*pView, ID_PORT_TOOLBAR));
    RunCommand(*pView, ID_PORT_TOOLBAR);
    // isHidden tells whether the bar itself was hidden, while isVisible would also depend on the
    // windows around it.
    EXPECT_TRUE(pBar->isHidden());
    EXPECT_FALSE(IsChecked(*pView, ID_PORT_TOOLBAR));
    RunCommand(*pView, ID_PORT_TOOLBAR);
    EXPECT_FALSE(pBar->isHidden());
}

TEST_F(CPortFixture, PortToolbarButtonsShowTheirHotImageUnderTheMouse)
{
    CTestPeer peer;
    CSendaric* pView = OpenPortWindowFor(ConnectDevice(peer, 7, "Dev1", 1));
    ASSERT_NE(pView, nullptr);
    auto* pFrame = dynamic_cast<CPortFrame*>(pView->GetParentFrame());
    ASSERT_NE(pFrame, nullptr);
    DrainEvents();
    int nLooked = 0;
    for (QAction* pAction : pFrame->PortToolBar()->actions()) {
        // A separator's widget is no tool button, so the cast yields null and the loop skips it.
        auto* pButton = qobject_cast<QToolButton*>(pFrame->PortToolBar()->widgetForAction(pAction));
        // Disabled and pressed buttons are drawn in states of their own.
        if (!pButton || !pAction->isEnabled() || pAction->isChecked())
            continue;
        SCOPED_TRACE(pAction->text().toStdString());
        const QIcon icon = pAction->icon();
        // The two images must differ, or the checks below could not tell a hot button from a
        // normal one.
        EXPECT_NE(icon.pixmap(32, 32, QIcon::Active).toImage(), icon.pixmap(32, 32, QIcon::Normal).toImage())
            << "the hot image is an image of its own";
        // The normal image has to be checked before the mouse moves onto this button. In later
        // rounds the mouse still rests on an earlier button here.
        EXPECT_TRUE(ShowsIconMode(PaintedIcon(*pButton), icon, QIcon::Normal));
        QTest::mouseMove(pButton, pButton->rect().center());
        // The hover state changes only once the move has been delivered; a picture grabbed earlier
        // could still show the normal image.
        ASSERT_TRUE(WaitUntil([&] { return pButton->underMouse(); }));
        EXPECT_TRUE(ShowsIconMode(PaintedIcon(*pButton), icon, QIcon::Active));
        EXPECT_FALSE(ShowsIconMode(PaintedIcon(*pButton), icon, QIcon::Normal));
        ++nLooked;
    }
    // The loop may skip buttons, so without this count the test could pass without having compared
    // a single image.
    EXPECT_GT(nLooked, 0) << "no enabled button to look at";
}

TEST_F(CPortFixture, DataScopeOpensForTheSelectedPortAndStopsTheReports)
{
    CTestPeer peer;
    const int nSlot = ConnectDevice(peer, 7, "Dev1", 4);
    CSendaric* pView = OpenPortWindowFor(nSlot);
    ASSERT_NE(pView, nullptr);
    // Rows count from 0 and ports from 1: row 1 is port 2, the number expected in the DataScope
    // and its title below.
    pView->StatisticsList().SetItemSelected(1, true);
    peer.TakeReceived();

    // A double click on a row, with a port selected, is the DataScope command.
    auto* pList = static_cast<QAbstractItemView*>(pView->StatisticsList().ItemView());
    // Item views take their mouse events on the viewport, so the click goes there and not to the
    // list widget itself.
    QTest::mouseDClick(pList->viewport(), Qt::LeftButton, {}, pView->StatisticsList().ItemRect(1).center());
    CDataScopeView* pScope = ScopeView(*m_pLink, nSlot);
    ASSERT_NE(pScope, nullptr);
    EXPECT_EQ(pScope->GetPort(), 2);
    EXPECT_EQ(pScope->GetDevice(), LocalDeviceKey(nSlot));
    EXPECT_EQ(pScope->GetDocument()->GetTitle(), QStringLiteral("Data Scope-Dev1(10.0.0.7) Port: 2"));
    EXPECT_TRUE(WaitForCommand(peer, CMD_STOP, 0xFF));

    // A second one is refused while the first is open.
    EXPECT_TRUE(RunCommand(*pView, ID_PORT_DATASCOPE));
    EXPECT_EQ(m_prompter.TakeMessages(),
              QStringList{QStringLiteral("You're Scoping data for this session - 10.0.0.7")});
    EXPECT_EQ(OpenDocumentCount(2), 1);
}

TEST_F(CPortFixture, DataScopeOfADisconnectedDeviceDoesNothing)
{
    CTestPeer peer;
    const int nSlot = ConnectDevice(peer, 7, "Dev1", 2);
    CSendaric* pView = OpenPortWindowFor(nSlot);
    ASSERT_NE(pView, nullptr);
    pView->SettingsList().SetItemSelected(0, true);
    peer.Close();
    // The link learns of the closed connection through events. Without this wait the slot could
    // still count as connected, and the command would take the normal path.
    ASSERT_TRUE(WaitUntil([&] { return !m_pLink->Slot(nSlot).IsConnected(); }));
    EXPECT_TRUE(RunCommand(*pView, ID_PORT_DATASCOPE));
    EXPECT_EQ(OpenDocumentCount(2), 0);
    EXPECT_EQ(m_pLink->Slot(nSlot).ScopeView(), nullptr);
}

TEST_F(CPortFixture, ClosingThePortWindowClosesItsDataScopeAndStopsTheDevice)
{
    CTestPeer peer;
    const int nSlot = ConnectDevice(peer, 7, "Dev1", 2);
    CSendaric* pView = OpenPortWindowFor(nSlot);
    ASSERT_NE(pView, nullptr);
    // Both commands, this start and the stop caused by the DataScope, must have arrived before the
    // received bytes are discarded below. A late stop would satisfy the wait after closing, and a
    // late start would break the last check.
    ASSERT_TRUE(WaitForCommand(peer, CMD_MONITOR_START, 0xFF));
    pView->StatisticsList().SetItemSelected(0, true);
    RunCommand(*pView, ID_PORT_DATASCOPE);
    ASSERT_NE(ScopeView(*m_pLink, nSlot), nullptr);
    ASSERT_TRUE(WaitForCommand(peer, CMD_STOP, 0xFF));
    peer.TakeReceived();

    CloseWindow(*pView);
    const CDeviceSocket& slot = m_pLink->Slot(nSlot);
    // The slot outlives its windows, so closing has to clear all four pointers, or later device
    // data could be handed to destroyed objects.
    EXPECT_EQ(slot.PortDoc(), nullptr);
    EXPECT_EQ(slot.PortFormView(), nullptr);
    EXPECT_EQ(slot.ScopeDoc(), nullptr);
    EXPECT_EQ(slot.ScopeView(), nullptr);
    EXPECT_EQ(OpenDocumentCount(1), 0);
    EXPECT_EQ(OpenDocumentCount(2), 0);
    EXPECT_TRUE(WaitForCommand(peer, CMD_STOP, 0xFF));
    // With the port window gone, the closing DataScope does not restart the reports.
    DrainEvents();
    EXPECT_FALSE(peer.Received().contains(CommandBytes(CMD_MONITOR_START, 0xFF)));
}

TEST_F(CPortFixture, NoPortWindowWhileTheDeviceHasADataScope)
{
    CTestPeer peer, other;
    const int nSlot = ConnectDevice(peer, 7, "Dev1", 2);
    // Opened without a port window, which is the state under test: a DataScope whose device has no
    // port window of its own.
    CDataScopeView* pScope = OpenDataScopeForPort(*m_pFrame, m_pLink->Source(), LocalDeviceKey(nSlot), 1);
    ASSERT_NE(pScope, nullptr);
    // Another device's port window is in front.
    ASSERT_NE(OpenPortWindowFor(ConnectDevice(other, 8, "Other", 1)), nullptr);

    OpenPortWindow(*m_pFrame, m_pLink->Source(), LocalDeviceKey(nSlot));
    EXPECT_EQ(m_prompter.TakeMessages(),
              QStringList{QStringLiteral(
                  "You're scoping data for this device.\nPlease close Data Scope window and try again")});
    EXPECT_EQ(m_pLink->Slot(nSlot).PortDoc(), nullptr);
    // The one port window counted is the other device's. The refusal also brings the DataScope to
    // the front, so the user sees which window to close.
    EXPECT_EQ(OpenDocumentCount(1), 1);
    EXPECT_EQ(m_pFrame->MdiArea()->activeSubWindow(), pScope->GetParentFrame());
}

TEST_F(CPortFixture, ReconnectionMovesTheWindowAndRefillsIt)
{
    CTestPeer peer;
    // The same info and port list serve all three connections, with small changes in between, so
    // the window can recognise the device while its contents differ.
    DeviceInfo info = MakeDeviceInfo(7, "Dev1", "GroupA", 2);
    std::vector<PortConfig> ports = {MakePortConfig("a", 0x00, 0, {0, 0, 0, 0}, 1, 9600, 3),
                                     MakePortConfig("b", 0x00, 0, {0, 0, 0, 0}, 2, 9600, 3)};
    const int nOld = ConnectDevice(peer, info, ports);
    CSendaric* pView = OpenPortWindowFor(nOld);
    ASSERT_NE(pView, nullptr);
    // Gives the first row a state to lose: after the reconnection its image has to be back at 0
    // until a new status sets it to 2.
    SendStatus(peer, nOld, MakePortStatus(1, 2, 5));
    pView->StatisticsList().SetItemSelected(1, true);
    ASSERT_EQ(pView->SelectedPort(), 2);
    peer.Close();
    // The loss must be noticed before the next peer connects with the same identity, so that the
    // link sees a reconnection and not a second, simultaneous device.
    ASSERT_TRUE(WaitUntil([&] { return !m_pLink->Slot(nOld).IsConnected(); }));

    // Back with the same ports: the selected port stays selected.
    ports[1].protocol = 2;
    CTestPeer back;
    const int nNew = ConnectDevice(back, info, ports);
    ASSERT_GE(nNew, 0);
    // The pointer comparison shows that the existing window was moved to the new slot and not
    // replaced. The slot is taken from the new connection, as its number need not be the old one.
    ASSERT_TRUE(WaitUntil([&] { return PortView(nNew) == pView; }));
    EXPECT_EQ(pView->GetDevice(), LocalDeviceKey(nNew));
    // Port b was configured with protocol 0 before and comes back with 2, so this text proves that
    // the rows were filled again.
    EXPECT_EQ(pView->SettingsList().GetItemText(1, 3), QStringLiteral("telnet"));
    EXPECT_EQ(pView->StatisticsList().GetItemImage(0), 0);
    EXPECT_EQ(pView->SelectedPort(), 2);
    EXPECT_EQ(pView->StatisticsList().GetSelectedItem(), 1);
    EXPECT_EQ(pView->SettingsList().GetSelectedItem(), 1);
    EXPECT_TRUE(IsEnabled(*pView, ID_PORT_DATASCOPE));
    EXPECT_TRUE(IsEnabled(*pView, ID_RESET_COUNT));
    SendStatus(back, nNew, MakePortStatus(1, 2, 6));
    EXPECT_EQ(pView->StatisticsList().GetItemImage(0), 2);

    // Back without that port: nothing is selected.
    back.Close();
    ASSERT_TRUE(WaitUntil([&] { return !m_pLink->Slot(nNew).IsConnected(); }));
    // The count and the list have to shrink together. Dropping the last entry removes port 2, the
    // selected one.
    info.portCount = 1;
    ports.pop_back();
    CTestPeer smaller;
    const int nThird = ConnectDevice(smaller, info, ports);
    ASSERT_GE(nThird, 0);
    ASSERT_TRUE(WaitUntil([&] { return PortView(nThird) == pView; }));
    EXPECT_EQ(pView->StatisticsList().GetItemCount(), 1);
    // No selection is 0 as a port, since ports count from 1, but -1 as a list row, since row 0
    // exists. Both have to be reset, or the port commands would act on a port that is gone.
    EXPECT_EQ(pView->SelectedPort(), 0);
    EXPECT_EQ(pView->StatisticsList().GetSelectedItem(), -1);
    EXPECT_FALSE(IsEnabled(*pView, ID_PORT_DATASCOPE));
    EXPECT_FALSE(IsEnabled(*pView, ID_RESET_COUNT));
}
