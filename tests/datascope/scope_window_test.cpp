// SPDX-License-Identifier: GPL-3.0-or-later
// The DataScope window bound to a device over a real loopback connection:
// opening, commands to the device, the connection's loss and return, closing.

#include "capture_bytes.h"
#include "scope_window_fixture.h"

#include "datascope/data_scope_doc.h"
#include "datascope/data_scope_frame.h"
#include "datascope/data_scope_open.h"
#include "platform/ui/child_frame.h"
#include "res/command_ids.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"
#include "support/recording_sinks.h"

#include <QAction>
#include <QMainWindow>
#include <QMdiArea>
#include <QStatusBar>
#include <QToolBar>

namespace {
// The text of the two records the console adds when the connection closes.
QByteArray RowText(const CTimelineModel& timeline, ScopeDirection direction)
{
    // Walks the timeline by position and keeps only the bytes of the given direction. Gaps leave
    // no trace, so the two rows compare equal when their bytes match, wherever those stand.
    QByteArray text;
    for (int i = 0; i < timeline.Count(); ++i) {
        if (timeline.HasByte(direction, i))
            text += char(timeline.ByteAt(direction, i));
    }
    return text;
}
} // namespace

// Takes one window through opening, start, records and stop. TakeCommands hands out what arrived
// since its last call, so each comparison covers only the steps just before it.
TEST_F(CScopeWindowTest, OpeningForAPortTitlesTheWindowAndStopsTheDevice)
{
    auto peer = ConnectDevice(0);
    CDataScopeView* pView = OpenScope(0, 2);
    ASSERT_NE(pView, nullptr);
    // The name and address come from the identity ConnectDevice told: macTail defaults to 10,
    // hence 10.0.0.10.
    EXPECT_EQ(pView->GetDocument()->GetTitle(), QStringLiteral("Data Scope-Gate(10.0.0.10) Port: 2"));
    EXPECT_EQ(pView->GetParentFrame()->windowTitle(), pView->GetDocument()->GetTitle());
    CDeviceSocket& slot = m_pLink->Slot(0);
    EXPECT_EQ(slot.ScopeView(), pView);
    EXPECT_EQ(slot.ScopeDoc(), dynamic_cast<CDataScopeDoc*>(pView->GetDocument()));
    EXPECT_EQ(pView->GetDevice(), LocalDeviceKey(0));
    EXPECT_EQ(pView->GetPort(), 2);
    // Opening sends a stop with 0xFF as its argument; the stop executed at the end of the test
    // carries port 2 instead.
    EXPECT_EQ(TakeCommands(*peer), CommandBytes(CMD_STOP, 0xFF));
    EXPECT_FALSE(pView->IsRunning());
    EXPECT_EQ(m_pFrame->CurrentMenuId(), IDR_DATASCOPE);

    ASSERT_TRUE(Execute(*pView, ID_SCOPE_START));
    EXPECT_TRUE(StateOf(*pView, ID_SCOPE_START).bChecked);
    EXPECT_TRUE(StateOf(*pView, ID_SCOPE_STOP).bEnabled);
    ASSERT_TRUE(Execute(*pView, ID_SCOPE_START)); // again: sent again
    EXPECT_EQ(TakeCommands(*peer), CommandBytes(CMD_SCOPE_START, 2) + CommandBytes(CMD_SCOPE_START, 2));
    DeliverRecords(*peer, *pView, {RecordBytes({true, 6, 1000, "ABCDE"}), RecordBytes({false, 6, 1004, "xyz"})});
    EXPECT_EQ(RowText(pView->Timeline(), ScopeDirection::Tx), QByteArray("ABCDE"));
    // The three Rx bytes start at position 0, under "ABCDE", so the index ends at 3. Placed behind
    // the request they would have ended at 8.
    EXPECT_EQ(pView->Timeline().RxIndex(), 3) << "the answer stands under the request";

    ASSERT_TRUE(Execute(*pView, ID_SCOPE_STOP));
    EXPECT_EQ(TakeCommands(*peer), CommandBytes(CMD_STOP, 2));
    EXPECT_FALSE(StateOf(*pView, ID_SCOPE_START).bChecked);
    EXPECT_FALSE(StateOf(*pView, ID_SCOPE_STOP).bEnabled);
}

TEST_F(CScopeWindowTest, ASecondDataScopeOfTheDeviceIsRefused)
{
    auto peer = ConnectDevice(0);
    CDataScopeView* pView = OpenScope(0, 1);
    ASSERT_NE(pView, nullptr);
    // The second device, told apart by macTail 11, takes the active window away from the first.
    // Without this the later check that the refusal brings the first window to the front would
    // prove nothing.
    auto otherPeer = ConnectDevice(1, 11);
    ASSERT_NE(OpenScope(1, 1), nullptr);
    ASSERT_NE(m_pFrame->ActiveChildFrame(), pView->GetParentFrame());
    // Drops the stop sent on opening, so the last check sees only what the refused call might
    // send.
    TakeCommands(*peer);

    // Port 3 is free, yet the call is refused: the limit is one DataScope for a device, not one
    // for a port.
    EXPECT_EQ(OpenScope(0, 3), nullptr);
    EXPECT_EQ(m_prompter.TakeMessages(),
              QStringList{QStringLiteral("You're Scoping data for this session - 10.0.0.10")});
    EXPECT_EQ(OpenScopeCount(), 2);
    EXPECT_EQ(m_pFrame->ActiveChildFrame(), pView->GetParentFrame());
    EXPECT_EQ(pView->GetPort(), 1);
    EXPECT_TRUE(TakeCommands(*peer).isEmpty());
}

TEST_F(CScopeWindowTest, ADeviceThatIsNotConnectedGetsNoWindow)
{
    EXPECT_EQ(OpenScope(0, 1), nullptr);
    // Numbers that name no connected slot, here -1 and 256, get the same null answer as the empty
    // slot 0.
    EXPECT_EQ(OpenScope(-1, 1), nullptr);
    EXPECT_EQ(OpenScope(256, 1), nullptr);
    EXPECT_EQ(OpenScopeCount(), 0);
}

TEST_F(CScopeWindowTest, AWindowBoundToNoDeviceHasTheDeviceCommandsDisabledAndBackClosesIt)
{
    // A device is connected although the window is not bound to it. The disabled commands thus
    // come from the missing binding, and the peer can show at the end that nothing was sent to it.
    auto peer = ConnectDevice(0);
    CDataScopeView* pView = OpenUnbound();
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->GetDevice(), DeviceKey{});
    // The shown state and the execution are checked apart: a disabled command must also return
    // false when it is executed directly.
    for (int nId : {ID_SCOPE_START, ID_SCOPE_STOP, ID_CAPTURE_START, ID_CAPTURE_STOP}) {
        EXPECT_FALSE(StateOf(*pView, nId).bEnabled) << nId;
        EXPECT_FALSE(Execute(*pView, nId)) << nId;
    }
    for (int nId : {ID_FILE_OPEN_CAPTURE, ID_SCOPE_CLEAR, ID_SCOPE_HEX, ID_SCOPE_BACK, ID_DATASCOPE_TOOLBAR})
        EXPECT_TRUE(StateOf(*pView, nId).bEnabled) << nId;
    EXPECT_FALSE(pView->IsRunning());
    EXPECT_FALSE(pView->Capture().IsCapturing());

    ASSERT_TRUE(Execute(*pView, ID_SCOPE_BACK));
    EXPECT_EQ(OpenScopeCount(), 0);
    EXPECT_TRUE(TakeCommands(*peer).isEmpty());
}

TEST_F(CScopeWindowTest, TheToolbarHasEightButtonsThenTimeDockedOnTopAndCanBeHidden)
{
    auto peer = ConnectDevice(0);
    CDataScopeView* pView = OpenScope(0, 1);
    ASSERT_NE(pView, nullptr);
    auto* pFrame = dynamic_cast<CDataScopeFrame*>(pView->GetParentFrame());
    ASSERT_NE(pFrame, nullptr);
    QToolBar* pBar = pFrame->ToolBar();
    ASSERT_NE(pBar, nullptr);
    EXPECT_EQ(pFrame->InnerWindow()->toolBarArea(pBar), Qt::TopToolBarArea);
    EXPECT_EQ(pBar->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_TRUE(pBar->isMovable());
    EXPECT_EQ(pBar->iconSize(), QSize(32, 32));
    const QList<QAction*> buttons = pBar->actions();
    // The expected order without Clear, which belongs at index 3 and is checked on its own by
    // tooltip and id.
    const int ids[] = {ID_FILE_OPEN_CAPTURE, ID_SCOPE_START, ID_SCOPE_STOP, ID_CAPTURE_START,
                       ID_CAPTURE_STOP,      ID_SCOPE_HEX,   ID_SCOPE_BACK};
    // The eight buttons, a separator, then the time column's toggle.
    ASSERT_EQ(buttons.size(), 10);
    EXPECT_TRUE(buttons[8]->isSeparator());
    EXPECT_EQ(pFrame->Actions().IdOf(buttons[9]), ID_SCOPE_TIME);
    EXPECT_EQ(buttons[9]->toolTip(), QStringLiteral("Time"));
    EXPECT_EQ(buttons[3]->toolTip(), QStringLiteral("Clear"));
    EXPECT_EQ(pFrame->Actions().IdOf(buttons[3]), ID_SCOPE_CLEAR);
    // n counts through ids while i counts through the buttons. After the skipped index 3 they
    // differ by one: button 4 is compared with ids[3], ID_CAPTURE_START.
    int n = 0;
    for (int i = 0; i < 8; ++i) {
        if (i == 3)
            continue;
        EXPECT_EQ(pFrame->Actions().IdOf(buttons[i]), ids[n++]) << i;
    }
    // The list has one image more than the eight buttons compared below.
    ASSERT_EQ(pFrame->DisabledImages().size(), 9);
    for (int i = 0; i < 8; ++i) {
        // QIcon makes a greyed picture itself when it has none for the disabled mode. Comparing
        // with DisabledImages() shows that the frame's own image is used; asking for the bar's
        // icon size, 32 x 32, keeps both the same size.
        const QImage normal = buttons[i]->icon().pixmap(QSize(32, 32), QIcon::Normal).toImage();
        const QImage disabled = buttons[i]->icon().pixmap(QSize(32, 32), QIcon::Disabled).toImage();
        EXPECT_NE(normal, disabled) << i;
        EXPECT_EQ(disabled, pFrame->DisabledImages()[i].toImage()) << i;
    }

    EXPECT_TRUE(StateOf(*pView, ID_DATASCOPE_TOOLBAR).bChecked);
    ASSERT_TRUE(Execute(*pView, ID_DATASCOPE_TOOLBAR));
    // isHidden() tells whether the bar itself was hidden, so the check does not depend on the
    // frame being visible on the screen.
    EXPECT_TRUE(pBar->isHidden());
    EXPECT_FALSE(StateOf(*pView, ID_DATASCOPE_TOOLBAR).bChecked);
    ASSERT_TRUE(Execute(*pView, ID_DATASCOPE_TOOLBAR));
    EXPECT_FALSE(pBar->isHidden());
}

TEST_F(CScopeWindowTest, ALostConnectionStopsTheViewAndShowsTheClosingTextInBothRows)
{
    auto peer = ConnectDevice(0);
    CDataScopeView* pView = OpenScope(0, 1);
    ASSERT_NE(pView, nullptr);
    ASSERT_TRUE(Execute(*pView, ID_SCOPE_START));
    peer->Close();
    // The loss arrives through the event loop, so the test waits for its effect. The checks below
    // need both texts, which means they must be in once the count has left zero.
    ASSERT_TRUE(WaitUntil([&] { return pView->Timeline().Count() > 0; }));
    EXPECT_FALSE(pView->IsRunning());
    EXPECT_FALSE(StateOf(*pView, ID_SCOPE_START).bChecked);
    const QByteArray tx = RowText(pView->Timeline(), ScopeDirection::Tx);
    // "Connection Closed(" takes 18 bytes and the ending 2, which leaves 24 between them. Those
    // are checked only through the total length and the comparison of the two rows.
    EXPECT_EQ(tx.size(), 44);
    EXPECT_TRUE(tx.startsWith("Connection Closed(")) << tx.constData();
    EXPECT_TRUE(tx.endsWith("\n)"));
    EXPECT_EQ(RowText(pView->Timeline(), ScopeDirection::Rx), tx);
    EXPECT_EQ(OpenScopeCount(), 1) << "the window stays while Auto Delete is off";
}

// A source that cannot start the records (a broker refusing the lease)
// stops the view, which says why in the status bar and a notice.
TEST_F(CScopeWindowTest, AStartTheSourceRefusesStopsTheViewAndIsTold)
{
    auto peer = ConnectDevice(0);
    CDataScopeView* pView = OpenScope(0, 1);
    ASSERT_NE(pView, nullptr);
    ASSERT_TRUE(Execute(*pView, ID_SCOPE_START));
    // Empties the notices so far, so the comparison below finds the refusal alone.
    m_prompter.TakeNotices();
    // Calls the view directly; the device stays connected, which is why Start remains enabled
    // afterwards.
    pView->OnScopeRefused(QStringLiteral("not authorised"));
    EXPECT_FALSE(pView->IsRunning());
    EXPECT_FALSE(StateOf(*pView, ID_SCOPE_START).bChecked);
    EXPECT_TRUE(StateOf(*pView, ID_SCOPE_START).bEnabled) << "it may be asked again";
    EXPECT_EQ(m_prompter.TakeNotices(), QStringList{QStringLiteral("DataScope refused: not authorised")});
    EXPECT_EQ(m_pFrame->statusBar()->currentMessage(), QStringLiteral("DataScope refused: not authorised"));
}

// After traffic the two closing texts still stand one above the other, after
// everything the device sent.
TEST_F(CScopeWindowTest, TheTwoClosingTextsAreStackedAfterTheTraffic)
{
    auto peer = ConnectDevice(0);
    CDataScopeView* pView = OpenScope(0, 1);
    ASSERT_NE(pView, nullptr);
    ASSERT_TRUE(Execute(*pView, ID_SCOPE_START));
    DeliverRecords(*peer, *pView,
                   {RecordBytes({true, 6, 70000, "REQUEST"}), RecordBytes({false, 6, 70004, "ANSWER-LONGER"})});
    // The count before the loss serves two ends: the wait needs it to notice new records, and the
    // closing text must not begin earlier than the traffic's last position.
    const int nBefore = pView->Timeline().Count();
    peer->Close();
    ASSERT_TRUE(WaitUntil([&] { return pView->Timeline().Count() > nBefore; }));
    const CTimelineModel& timeline = pView->Timeline();
    // Looks for the first 'C' in the Tx row. "REQUEST" has none, so it can only be the first
    // letter of the closing text.
    int nTxFirst = -1;
    for (int i = 0; i < timeline.Count() && nTxFirst < 0; ++i)
        nTxFirst = timeline.HasByte(ScopeDirection::Tx, i) && timeline.ByteAt(ScopeDirection::Tx, i) == 'C' ? i : -1;
    ASSERT_GE(nTxFirst, nBefore - 1);
    // Compares the 44 bytes position by position. RowText would not do here, since it drops the
    // gaps and would hide a shift between the rows.
    for (int i = nTxFirst; i < nTxFirst + 44; ++i) {
        ASSERT_TRUE(timeline.HasByte(ScopeDirection::Rx, i)) << i;
        EXPECT_EQ(timeline.ByteAt(ScopeDirection::Rx, i), timeline.ByteAt(ScopeDirection::Tx, i)) << i;
    }
    // Nothing follows the pair: had the texts been placed one after the other, the count would be
    // larger.
    EXPECT_EQ(timeline.Count(), nTxFirst + 44);
}

TEST_F(CScopeWindowTest, ADeviceThatComesBackResumesItsDataScope)
{
    auto peer = ConnectDevice(0);
    CDataScopeView* pView = OpenScope(0, 3);
    ASSERT_NE(pView, nullptr);
    ASSERT_TRUE(Execute(*pView, ID_SCOPE_START));
    peer->Close();
    ASSERT_TRUE(WaitUntil([&] { return !pView->IsRunning(); }));

    auto back = ConnectDevice(1); // same MAC, a new slot
    // The view is bound again only after the device has told its identity, so this has to be
    // waited for. The old slot must let go of the view at the same time.
    ASSERT_TRUE(WaitUntil([&] { return pView->GetDevice() == LocalDeviceKey(1); }));
    EXPECT_EQ(m_pLink->Slot(1).ScopeView(), pView);
    EXPECT_EQ(m_pLink->Slot(0).ScopeView(), nullptr);
    EXPECT_TRUE(pView->IsRunning());
    EXPECT_TRUE(StateOf(*pView, ID_SCOPE_START).bChecked);
    ASSERT_TRUE(back->WaitForBytes(4));
    // Only the start goes out, with port 3 kept from before the loss; no stop precedes it.
    EXPECT_EQ(TakeCommands(*back), CommandBytes(CMD_SCOPE_START, 3));
    // Shows that records from the new connection reach the same view.
    DeliverRecords(*back, *pView, {RecordBytes({true, 6, 90000, "again"})});
}

TEST_F(CScopeWindowTest, ADeviceThatComesBackWithoutAutoDataScopeStaysStopped)
{
    // With this setting at 0 the window is still bound to the new slot; only the restart is left
    // out, so the device receives no command.
    WriteSettingNumber(Setting::AutoDataScope, 0);
    auto peer = ConnectDevice(0);
    CDataScopeView* pView = OpenScope(0, 3);
    ASSERT_NE(pView, nullptr);
    ASSERT_TRUE(Execute(*pView, ID_SCOPE_START));
    peer->Close();
    ASSERT_TRUE(WaitUntil([&] { return !pView->IsRunning(); }));
    auto back = ConnectDevice(1);
    ASSERT_TRUE(WaitUntil([&] { return pView->GetDevice() == LocalDeviceKey(1); }));
    EXPECT_FALSE(pView->IsRunning());
    EXPECT_TRUE(TakeCommands(*back).isEmpty());
}

TEST_F(CScopeWindowTest, ClosingStopsThePortAndResumesThePortWindowsStatistics)
{
    struct Case {
        bool bPortWindow;
        QByteArray expected;
    };
    // Closing sends the stop for port 4 in both cases. With a port window attached, a monitor
    // start follows it, and the comparison fixes that order.
    const Case cases[] = {
        {false, CommandBytes(CMD_STOP, 4)},
        {true, CommandBytes(CMD_STOP, 4) + CommandBytes(CMD_MONITOR_START, 0xFF)},
    };
    auto peer = ConnectDevice(0);
    CCallLog log;
    CRecordingDocument portDoc(log, "portDoc");
    CRecordingPort port(log);
    // Both rounds use the same slot, so the second opening also shows that closing the first
    // window freed it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bPortWindow);
        CDataScopeView* pView = OpenScope(0, 4);
        ASSERT_NE(pView, nullptr);
        if (c.bPortWindow)
            m_pLink->AttachPortWindow(0, &portDoc, &port);
        else
            m_pLink->DetachPortWindow(&port);
        // Removes the stop sent on opening; what is compared below comes from the close alone.
        TakeCommands(*peer);
        pView->GetParentFrame()->close();
        EXPECT_EQ(OpenScopeCount(), 0);
        EXPECT_EQ(m_pLink->Slot(0).ScopeView(), nullptr);
        EXPECT_EQ(m_pLink->Slot(0).ScopeDoc(), nullptr);
        EXPECT_EQ(TakeCommands(*peer), c.expected);
        // Lets events left over from the close run before the next round opens a window.
        DrainEvents();
    }
    // The link belongs to the fixture and outlives the local port and document, so they are
    // detached before they go out of scope.
    m_pLink->DetachPortWindow(&port);
}

TEST_F(CScopeWindowTest, AutoDeleteClosesTheWindowWhenTheConnectionIsLost)
{
    WriteSettingNumber(Setting::AutoDelete, 1);
    auto peer = ConnectDevice(0);
    // The view was not started: losing the connection closes the window even when no records are
    // running.
    ASSERT_NE(OpenScope(0, 1), nullptr);
    peer->Close();
    // Waits on the number of windows rather than on the view, which may be gone once its window
    // has closed.
    ASSERT_TRUE(WaitUntil([&] { return OpenScopeCount() == 0; }));
    EXPECT_EQ(m_pLink->Slot(0).ScopeView(), nullptr);
}

TEST_F(CScopeWindowTest, AWindowWhoseTimelineCannotBeHadDoesNotOpen)
{
    // A capacity of -1 is one ResizeTimeline refuses, which stands in for memory that cannot be
    // had. The factories must be replaced before the window is opened.
    m_templates.At(2)->SetFactories(DataScopeTemplateFactories(m_prompter, ScopeOptions{-1, 20, 30}));
    auto peer = ConnectDevice(0);
    EXPECT_EQ(OpenScope(0, 1), nullptr);
    const QStringList messages = m_prompter.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("not enough memory"))) << messages[0].toStdString();
    EXPECT_EQ(OpenScopeCount(), 0);
    // The failed opening must leave nothing half made: no child in the MDI area, no view in the
    // slot, and no stop sent to the device.
    EXPECT_TRUE(m_pFrame->MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(m_pLink->Slot(0).ScopeView(), nullptr);
    EXPECT_TRUE(TakeCommands(*peer).isEmpty());
}
