// SPDX-License-Identifier: GPL-3.0-or-later
// Working on several devices at once: the context menu of a device list
// (port windows, Reset Count with one question, shortcuts, copy, removing
// lost devices), Enter and Shift+F10 on a row, and the state filter with
// the "Away For" durations of the all-devices list.

#include "overview_fixture.h"

#include "devlink/device_text.h"
#include "fleet/device_event_history.h"
#include "overview/device_menu.h"
#include "res/command_ids.h"
#include "support/event_wait.h"
#include "support/test_peer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Drives the device lists and the tree as a user would and checks what reaches the devices, the
// launcher, the clipboard, files and the status bar. Most tests connect loopback peers that
// identify themselves as devices, open an overview of their group, and trigger menu items found by
// object name. Peers are kept in the order they connect, and the tests count on the link's slots
// following that order, so the first device is slot 0. Questions to the user are answered in
// advance through the prompter, which has to happen before the action is triggered.
class CDeviceMenuTest : public COverviewFixture {
protected:
    // A device on a loopback connection, identified and in the tree.
    CTestPeer& Connect(std::uint8_t macTail, const char* szName, const char* szGroup, int nPorts)
    {
        // The peers are held by pointer so that references returned earlier stay valid when the
        // vector grows.
        m_peers.push_back(std::make_unique<CTestPeer>());
        CTestPeer& peer = *m_peers.back();
        EXPECT_TRUE(peer.Connect(Link().GetListenResult().wPort));
        EXPECT_TRUE(peer.WaitForBytes(8)); // the greeting
        // Drops the greeting, so that later reads hold only what the test itself caused.
        peer.TakeReceived();
        peer.Send(MakeDeviceInfoFrame(macTail, szName, szGroup, nPorts));
        // Waiting for the device in the tree before returning keeps the slots in the order of the
        // calls.
        EXPECT_TRUE(WaitUntil(
            [&] { return DeviceNames(Tree(), QString::fromLatin1(szGroup)).contains(QString::fromLatin1(szName)); }));
        return peer;
    }
    static void SelectAll(CTavimoorNMSView& view)
    {
        for (int i = 0; i < view.GetItemCount(); ++i)
            view.SetItemSelected(i, true);
    }
    // Opens the view's context menu and returns it (open, not yet run).
    QMenu* OpenMenu(CTavimoorNMSView& view)
    {
        // The menu is only opened here and stays open while the test triggers its items; the tests
        // close it themselves.
        view.ShowContextMenu(view.mapToGlobal(QPoint(10, 10)));
        return view.findChild<QMenu*>(QStringLiteral("deviceMenu"));
    }
    static QAction* Item(QMenu& menu, const char* szName)
    {
        return menu.findChild<QAction*>(QString::fromLatin1(szName));
    }
    // Four bytes with the port as the third: port 16 gives 53 06 10 45. The length 2 is passed for
    // the leading pair, and the tests wait for four bytes per port.
    static QByteArray ResetFrame(int nPort) { return QByteArray("\x53\x06", 2) + char(nPort) + '\x45'; }
    // Reads the shown text of the history and keeps the rows of kind Command in their order. Only
    // name and reason are filled in.
    std::vector<DeviceEvent> Commands()
    {
        std::vector<DeviceEvent> events;
        const CDeviceEventHistory& history = Frame().Fleet().History();
        for (int r = 0; r < history.Count(); ++r) {
            if (history.Text(r, kEventColumnEvent) == QStringLiteral("Command")) {
                DeviceEvent event;
                event.name = history.Text(r, kEventColumnDevice).toUtf8();
                event.reason = history.Text(r, kEventColumnDetails);
                events.push_back(event);
            }
        }
        return events;
    }

    // Index n belongs to the device connected as number n + 1; the state filter test closes its
    // peers by this index.
    std::vector<std::unique_ptr<CTestPeer>> m_peers;
};

TEST_F(CDeviceMenuTest, ResetCountReachesEveryPortOfTheSelectedDevicesAfterOneQuestion)
{
    CTestPeer& press = Connect(1, "Press", "Line", 4);
    CTestPeer& drill = Connect(2, "Drill", "Line", 16);
    CTestPeer& kiln = Connect(3, "Kiln", "Line", 2);
    CTestPeer& lost = Connect(4, "Lathe", "Line", 4);
    lost.Close();
    // Closing the peer takes effect only once the link has noticed it. Slot 3 is the fourth
    // device, Lathe.
    ASSERT_TRUE(WaitUntil([&] { return Link().Slot(3).IsConnected() == 0; }));
    CTavimoorNMSView* pView = OpenOverview(QStringLiteral("Line"));
    ASSERT_NE(pView, nullptr);
    SelectAll(*pView);
    // The lost device is part of the selection, yet the menu text below counts 3 devices for the
    // reset.
    ASSERT_EQ(pView->SelectedMacs().size(), 4);

    QMenu* pMenu = OpenMenu(*pView);
    ASSERT_NE(pMenu, nullptr);
    EXPECT_EQ(Item(*pMenu, "menuResetCounts")->text(), QStringLiteral("&Reset Count on All Ports... (3 devices)"));
    EXPECT_EQ(Item(*pMenu, "menuRemoveLost")->text(), QStringLiteral("Re&move Lost Device"));
    EXPECT_TRUE(Item(*pMenu, "menuRemoveLost")->isEnabled());

    // Declined: nothing goes to the devices.
    m_prompter.AnswerYesNo(false);
    Item(*pMenu, "menuResetCounts")->trigger();
    // The 22 ports are 4 + 16 + 2; the 4 ports of the lost Lathe are left out.
    EXPECT_EQ(m_prompter.TakeQuestions(),
              QStringList{QStringLiteral("Reset the data counts of 22 ports of 3 devices?")});
    pMenu->close();
    // Gives a frame sent by mistake time to arrive; without the pause the check for silence could
    // pass too early.
    PumpEvents(20);
    for (CTestPeer* pPeer : {&press, &drill, &kiln})
        EXPECT_EQ(pPeer->TakeReceived(), QByteArray());

    m_prompter.AnswerYesNo(true);
    pMenu = OpenMenu(*pView);
    Item(*pMenu, "menuResetCounts")->trigger();
    pMenu->close();
    // Ports are numbered from 1, and the frames of one device are expected in rising order.
    const auto expected = [&](int nPorts) {
        QByteArray frames;
        for (int k = 1; k <= nPorts; ++k)
            frames += ResetFrame(k);
        return frames;
    };
    for (auto [pPeer, nPorts] : {std::pair{&press, 4}, std::pair{&drill, 16}, std::pair{&kiln, 2}}) {
        // The three devices should get 16, 64 and 8 bytes; waiting for the full length keeps the
        // comparison from seeing a partial delivery.
        ASSERT_TRUE(pPeer->WaitForBytes(4 * nPorts));
        EXPECT_EQ(pPeer->TakeReceived().toHex(' '), expected(nPorts).toHex(' '));
    }
    // A single question covers all three devices.
    EXPECT_EQ(m_prompter.TakeQuestions().size(), 1);
    EXPECT_EQ(Frame().statusBar()->currentMessage(), QStringLiteral("Reset 22 ports of 3 devices"));
    const std::vector<DeviceEvent> commands = Commands();
    ASSERT_EQ(commands.size(), 3u);
    // The newest command comes first, so Kiln, the last device to be reset, is at index 0 and
    // Drill follows.
    EXPECT_EQ(commands[0].name, QByteArray("Kiln"));
    EXPECT_EQ(commands[0].reason, QStringLiteral("Reset Count: 2 ports"));
    EXPECT_EQ(commands[1].reason, QStringLiteral("Reset Count: 16 ports"));
}

TEST_F(CDeviceMenuTest, PortWindowsShortcutsCopyAndRemovalReachTheSelectedDevices)
{
    Connect(1, "Press", "Line", 4);
    Connect(2, "Dr\till", "Line", 4);
    CTestPeer& lost = Connect(3, "Kiln", "Line", 4);
    lost.Close();
    ASSERT_TRUE(WaitUntil([&] { return Link().Slot(2).IsConnected() == 0; }));
    CTavimoorNMSView* pView = OpenOverview(QStringLiteral("Line"));
    ASSERT_NE(pView, nullptr);
    SelectAll(*pView);

    QMenu* pMenu = OpenMenu(*pView);
    Item(*pMenu, "menuOpenPorts")->trigger();
    EXPECT_EQ(m_portWindowSlots, (std::vector<int>{0, 1})) << "the lost device has no port window";
    Item(*pMenu, "menuTelnet")->trigger();
    Item(*pMenu, "menuWebConfigurator")->trigger();
    // Two items for two connected devices make four launches, and those of the first item come
    // first. The lost device adds none.
    ASSERT_EQ(m_launcher.m_calls.size(), 4);
    EXPECT_TRUE(m_launcher.m_calls[0].endsWith(QStringLiteral("telnet 10.0.0.1")))
        << m_launcher.m_calls[0].toStdString();
    EXPECT_TRUE(m_launcher.m_calls[1].endsWith(QStringLiteral("telnet 10.0.0.2")))
        << m_launcher.m_calls[1].toStdString();

    Item(*pMenu, "menuCopy")->trigger();
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The heading and three devices: unlike the port windows, the copy includes the lost device.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Name\t"))) << lines[0].toStdString();
    // A tab in a name cannot shift the columns of the copy.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Dr\\till\t"))) << lines[2].toStdString();

    Item(*pMenu, "menuRemoveLost")->trigger();
    pMenu->close();
    // Removal takes only the lost Kiln out of the selection of three, and the tab in the other
    // name is kept in the tree.
    EXPECT_EQ(DeviceNames(Tree(), QStringLiteral("Line")), (QStringList{"Press", "Dr\till"}));
    EXPECT_EQ(pView->GetItemCount(), 2);
    // The slot itself is free again, not merely disconnected.
    EXPECT_FALSE(Link().Slot(2).IsInUse());
    EXPECT_EQ(Frame().statusBar()->currentMessage(), QStringLiteral("Removed 1 lost device"));
}

TEST_F(CDeviceMenuTest, EnterOpensThePortWindowAndShiftF10TheMenu)
{
    Connect(1, "Press", "Line", 4);
    Connect(2, "Drill", "Line", 4);
    CTavimoorNMSView* pView = OpenOverview(QStringLiteral("Line"));
    ASSERT_NE(pView, nullptr);
    pView->ItemView()->setFocus();
    pView->SetItemSelected(1, true);
    QTest::keyClick(pView->ItemView(), Qt::Key_Down); // the current row moves to the second device
    // Forgets whatever was opened so far, so that the next check sees only the effect of Enter.
    m_portWindowSlots.clear();
    QTest::keyClick(pView->ItemView(), Qt::Key_Return);
    // Exactly one window, for slot 1: Enter goes by the row that the Down key moved to.
    EXPECT_EQ(m_portWindowSlots, std::vector<int>{1});

    QTest::keyClick(pView->ItemView(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu* pMenu = pView->findChild<QMenu*>(QStringLiteral("deviceMenu"));
    ASSERT_NE(pMenu, nullptr);
    EXPECT_TRUE(pMenu->isVisible());
    pMenu->close();
}

// In the tree a group node stands for its devices; nodes whose names the
// bar cuts alike tell themselves apart by their tips.
TEST_F(CDeviceMenuTest, TreeNodesActOnTheirDevicesAndTellThemApartByTheirTips)
{
    CTestPeer& a = Connect(1, "DS-Plant-Line-A-01", "Plant", 4);
    CTestPeer& b = Connect(2, "DS-Plant-Line-A-02", "Plant", 2);
    Connect(3, "Crane", "Yard", 4);
    QTreeWidgetItem* pPlant = GroupNode(Tree(), QStringLiteral("Plant"));
    ASSERT_NE(pPlant, nullptr);
    // The tip starts with the full name, then the address and the MAC, which tell the two nodes
    // apart where their visible names look alike.
    EXPECT_TRUE(
        pPlant->child(1)->toolTip(0).startsWith(QStringLiteral("DS-Plant-Line-A-02\n10.0.0.2  00-90-e8-00-00-02")))
        << pPlant->child(1)->toolTip(0).toStdString();
    // With the old selection gone, only the group node is selected, and the MACs below must come
    // from its children.
    Tree().TreeControl()->clearSelection();
    pPlant->setSelected(true);
    // Both devices of Plant are returned in tree order; Crane belongs to Yard and is absent.
    EXPECT_EQ(Tree().SelectedMacs(), (QList<QByteArray>{"00-90-e8-00-00-01", "00-90-e8-00-00-02"}));

    Tree().ShowContextMenu(Tree().mapToGlobal(QPoint(5, 5)));
    QMenu* pMenu = Tree().findChild<QMenu*>(QStringLiteral("deviceMenu"));
    ASSERT_NE(pMenu, nullptr);
    m_prompter.AnswerYesNo(true);
    Item(*pMenu, "menuResetCounts")->trigger();
    pMenu->close();
    EXPECT_EQ(m_prompter.TakeQuestions(),
              QStringList{QStringLiteral("Reset the data counts of 6 ports of 2 devices?")});
    // Four bytes for each port: 16 for the device with 4 ports and 8 for the one with 2, together
    // the 6 ports of the question.
    ASSERT_TRUE(a.WaitForBytes(16));
    ASSERT_TRUE(b.WaitForBytes(8));
    EXPECT_EQ(b.TakeReceived(), ResetFrame(1) + ResetFrame(2));
    EXPECT_EQ(Frame().statusBar()->currentMessage(), QStringLiteral("Reset 6 ports of 2 devices"));
}

// File "Save List as CSV" writes the rows the list shows; a name that a
// spreadsheet would run stays text.
TEST_F(CDeviceMenuTest, SaveListAsCsvWritesTheShownRowsAsText)
{
    Connect(1, "=cmd|calc!A1", "Line", 4);
    Connect(2, "Drill", "Line", 4);
    CTavimoorNMSView* pView = OpenOverview(QStringLiteral("Line"));
    ASSERT_NE(pView, nullptr);
    // The filter matches only the first device, so a second row in the file would mean that hidden
    // rows are exported.
    QTest::keyClicks(pView->FilterBox(), QStringLiteral("cmd"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("devices.csv"));
    // The path has to be set before the action runs, because the save question is answered from
    // it.
    m_prompter.AnswerSave(path);
    QAction* pSave = MenuAction(ID_EXPORT_CSV);
    ASSERT_NE(pSave, nullptr);
    ASSERT_TRUE(pSave->isEnabled());
    pSave->trigger();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Splitting after the final newline leaves an empty third element.
    ASSERT_EQ(lines.size(), 3); // heading, one row, the end
    EXPECT_TRUE(lines[0].startsWith("Name,Location,IP Address")) << lines[0].constData();
    // The apostrophe before the equals sign makes a spreadsheet take the cell as text and not as a
    // formula.
    EXPECT_TRUE(lines[1].startsWith("\"'=cmd|calc!A1\",")) << lines[1].constData();
}

// Keys and names for those who do not use a mouse or do not see the screen.
TEST_F(CDeviceMenuTest, CtrlFFindsTheFilterCtrlF4ClosesAndEveryListIsNamed)
{
    AddDevice(0, 1, "Press", "Line");
    CTavimoorNMSView* pView = OpenOverview(QStringLiteral("Line"));
    ASSERT_NE(pView, nullptr);
    Frame().activateWindow();
    // A widget reports focus only in the active window, so the focus check below depends on this
    // wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame()));
    pView->ItemView()->setFocus();
    QTest::keyClick(pView->ItemView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(pView->FilterBox()->hasFocus());

    // A screen reader announces the accessible name; an empty one leaves the user without a hint
    // of what the control is.
    for (QWidget* pWidget : std::initializer_list<QWidget*>{pView, pView->FilterBox(), pView->StateBox(),
                                                            Tree().TreeControl(), Tree().FilterBox()})
        EXPECT_FALSE(pWidget->accessibleName().isEmpty()) << pWidget->objectName().toStdString();
    for (const char* szBox : {"groupBarClose", "groupBarUndock"})
        EXPECT_FALSE(Bar().findChild<QWidget*>(QString::fromLatin1(szBox))->accessibleName().isEmpty()) << szBox;

    QTest::keyClick(pView->FilterBox(), Qt::Key_F4, Qt::ControlModifier);
    // Runs the pending deletions first, so that the lookup below does not find a window that is
    // already closing.
    RunDeferredDeletes();
    EXPECT_EQ(OverviewOf("Line"), nullptr) << "Ctrl+F4 closes the active window";
}

TEST_F(CDeviceMenuTest, StateFilterShowsTheLostDevicesAndHowLongTheyAreAway)
{
    const OverviewHost host = AllDevicesHost();
    // Odd numbers go to Plant-A and even ones to Office, so the list spans two groups and both
    // devices lost below are in Office.
    for (int i = 1; i <= 5; ++i)
        Connect(std::uint8_t(i), QByteArray("Dev" + QByteArray::number(i)).constData(), i % 2 ? "Plant-A" : "Office",
                2);
    CTavimoorNMSView view(host);
    view.OnInitialUpdate();
    // Numbers count from 1 but peers and slots from 0, so 2 and 4 close slots 1 and 3. Each loss
    // is awaited before the next, which makes Dev2 the one lost first.
    for (int n : {2, 4}) {
        m_peers[std::size_t(n - 1)]->Close();
        ASSERT_TRUE(WaitUntil([&] { return Link().Slot(n - 1).IsConnected() == 0; }));
    }
    // The link can know of the loss before the list shows it; row 3 is Dev4, the last one closed.
    ASSERT_TRUE(WaitUntil([&] { return view.GetItemImage(3) == kImageDisconnected; }));
    const QDateTime lost = Frame().Fleet().History().LostTime(MacText(Link().Slot(3).Info()));
    // A clock fixed at 37 seconds after Dev4 was lost makes its duration an exact text, however
    // long the test takes.
    view.Model().SetClock([lost] { return lost.addSecs(37); });

    // Index 1 shows the connected devices, 2 the lost ones and 0 all of them. Ending with 0 also
    // checks that hidden rows come back.
    const std::pair<int, QStringList> cases[] = {
        {1, {"Dev1", "Dev3", "Dev5"}}, {2, {"Dev2", "Dev4"}}, {0, {"Dev1", "Dev2", "Dev3", "Dev4", "Dev5"}}};
    for (const auto& [nState, names] : cases) {
        view.StateBox()->setCurrentIndex(nState);
        QStringList shown;
        for (int i = 0; i < view.GetItemCount(); ++i)
            shown << view.GetItemText(i, 0);
        EXPECT_EQ(shown, names) << nState;
    }
    // The loop ended on all devices, so the lost view is chosen again. Its row 1 is Dev4, the
    // device the clock was set by.
    view.StateBox()->setCurrentIndex(2);
    EXPECT_EQ(view.GetItemText(1, kOverviewAwayColumn), QStringLiteral("37 s"));
    EXPECT_EQ(view.Model().headerData(kOverviewLastSeenColumn, Qt::Horizontal, Qt::DisplayRole),
              QStringLiteral("Lost Since"));
    // A device that comes back leaves the lost view.
    Connect(4, "Dev4", "Office", 2);
    // The connection uses Dev4's MAC again, so it counts as that device returning and the lost
    // view goes from two rows to one.
    ASSERT_TRUE(WaitUntil([&] { return view.GetItemCount() == 1; }));
    EXPECT_EQ(view.GetItemText(0, 0), QStringLiteral("Dev2"));
    // Checks only that a duration is shown: the clock is tied to the loss of Dev4, and Dev2 was
    // lost a little earlier, so its exact value is not fixed.
    EXPECT_EQ(view.GetItemText(0, kOverviewAwayColumn).isEmpty(), false);
}

} // namespace
