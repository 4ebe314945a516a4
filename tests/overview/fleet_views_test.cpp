// SPDX-License-Identifier: GPL-3.0-or-later
// The fleet views of the overview: the filter box and sorting headings of a
// group's list, the all-devices list kept current from the link's events,
// and the connected/total counts of the tree's group nodes.

#include "overview_fixture.h"

#include "devlink/device_link.h"
#include "devlink/device_text.h"
#include "platform/core/calendar_text.h"
#include "res/command_ids.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"
#include "support/test_peer.h"
#include "support/slot_state_seed.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidgetItem>

namespace {

// Checks what an operator sees of the fleet: list rows, status bar text, tree counts, notices and
// filters. Devices enter in one of two ways: some tests put them in with AddDevice, while others
// let a test peer connect to the link's listening port and send a device info frame, so the news
// travels through the event loop. After a peer closes or reports again, the tests wait for a
// visible effect before they read anything else. Rows are compared in arrival order, so the order
// of the set-up calls matters.
class CFleetViewsTest : public COverviewFixture {
protected:
    static QStringList Names(const CListControl& list)
    {
        QStringList names;
        for (int i = 0; i < list.GetItemCount(); ++i)
            names << list.GetItemText(i, 0);
        return names;
    }
    // Returns true only once the tree shows the name under its group, so a caller can read the
    // views straight away. A failed connection or a wait that runs out gives false.
    bool Connect(CTestPeer& peer, std::uint8_t macTail, const char* szName, const char* szGroup)
    {
        if (!peer.Connect(Link().GetListenResult().wPort))
            return false;
        peer.Send(MakeDeviceInfoFrame(macTail, szName, szGroup, 4));
        // A node of the same name already in that group would satisfy this wait at once. A device
        // that returns under its old name therefore needs another group here, as Drill does when
        // it moves from Yard to Hall.
        return WaitUntil(
            [&] { return DeviceNames(Tree(), QString::fromLatin1(szGroup)).contains(QString::fromLatin1(szName)); });
    }
};

TEST_F(CFleetViewsTest, FilterBoxNarrowsTheListAndTheStatusBarCounts)
{
    AddDevice(0, 1, "Press", "Line");
    AddDevice(1, 2, "Drill", "Line");
    AddDevice(2, 3, "Kiln", "Line");
    CTavimoorNMSView* pView = OpenOverview(QStringLiteral("Line"));
    ASSERT_NE(pView, nullptr);
    QTest::keyClicks(pView->FilterBox(), QStringLiteral("dr"));
    EXPECT_EQ(Names(*pView), QStringList{QStringLiteral("Drill")});
    EXPECT_EQ(Frame().statusBar()->currentMessage(), QStringLiteral("1 of 3 devices"));

    // The selected row is still the device's: the port window opens for it.
    pView->SetItemSelected(0, true);
    // Row 0 of the filtered list is Drill, which is row 1 unfiltered. A row number used without
    // mapping it back through the filter would give Press, key 0.
    EXPECT_EQ(pView->SelKey(), LocalDeviceKey(1));

    // Filtered out of sight, it is no longer the selection.
    QTest::keyClicks(pView->FilterBox(), QStringLiteral("x"));
    EXPECT_EQ(pView->GetItemCount(), 0);
    EXPECT_EQ(pView->SelKey(), DeviceKey{});
    pView->FilterBox()->clear();
    EXPECT_EQ(Names(*pView), (QStringList{"Press", "Drill", "Kiln"}));
    // Drill is selected at row 1 before the sort and stands at row 0 after it, so the last check
    // shows that the selection follows the device and not the row number.
    pView->SetItemSelected(1, true);
    EXPECT_EQ(Frame().statusBar()->currentMessage(), QStringLiteral("3 of 3 devices"));

    // A heading click sorts; the list's own order stood until then.
    QHeaderView* pHeader = pView->Header();
    // A header takes its mouse input on its viewport, so the click goes there, 10 pixels inside
    // the first section.
    QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, {},
                      QPoint(pHeader->sectionViewportPosition(0) + 10, pHeader->height() / 2));
    EXPECT_EQ(Names(*pView), (QStringList{"Drill", "Kiln", "Press"}));
    EXPECT_EQ(pView->SelKey(), LocalDeviceKey(1));
}

TEST_F(CFleetViewsTest, AllDevicesListFollowsArrivalsLossesAndReturns)
{
    CTestPeer a, b;
    ASSERT_TRUE(Connect(a, 1, "Press", "Line"));
    ASSERT_TRUE(Connect(b, 2, "Drill", "Yard"));
    const OverviewHost host = AllDevicesHost();
    CTavimoorNMSView view(host);
    // Press and Drill connected before the view existed, so this call has to fill the list from
    // what is already known; Kiln later arrives as an event.
    view.OnInitialUpdate();
    ASSERT_EQ(view.ColumnCount(), kAllDevicesColumnCount);
    EXPECT_EQ(Names(view), (QStringList{"Press", "Drill"}));
    EXPECT_EQ(view.GetItemText(1, kOverviewGroupColumn), QStringLiteral("Yard"));
    EXPECT_EQ(view.GetItemText(1, kOverviewLastSeenColumn), QStringLiteral("connected"));

    CTestPeer c;
    ASSERT_TRUE(Connect(c, 3, "Kiln", "Line"));
    EXPECT_EQ(Names(view), (QStringList{"Press", "Drill", "Kiln"}));

    b.Close();
    ASSERT_TRUE(WaitUntil([&] { return view.GetItemImage(1) == kImageDisconnected; }));
    // The loss history is looked up by MAC text. Only the MAC tail 2 matters in this device info,
    // so its other fields are left empty or zero.
    const QDateTime lost = Frame().Fleet().History().LostTime(MacText(MakeDeviceInfo(2, "", "", 0)));
    ASSERT_TRUE(lost.isValid());
    EXPECT_EQ(view.GetItemText(1, kOverviewLastSeenColumn), QString::fromLatin1(CalendarText(lost.toLocalTime())));
    // Another list opened now knows the loss time as well.
    CTavimoorNMSView later(host);
    later.OnInitialUpdate();
    EXPECT_EQ(later.GetItemText(1, kOverviewLastSeenColumn), view.GetItemText(1, kOverviewLastSeenColumn));

    CTestPeer back;
    // The same MAC tail 2 comes back on a new connection with a new group. It must take over row
    // 1, leaving three rows and not four.
    ASSERT_TRUE(Connect(back, 2, "Drill", "Hall"));
    ASSERT_TRUE(WaitUntil([&] { return view.GetItemImage(1) == kImageConnected; }));
    EXPECT_EQ(view.GetItemText(1, kOverviewGroupColumn), QStringLiteral("Hall"));
    EXPECT_EQ(view.GetItemText(1, kOverviewLastSeenColumn), QStringLiteral("connected"));
    EXPECT_EQ(view.GetItemCount(), 3);

    // The filter also searches the IP address: the peer with MAC tail 3 is listed as 10.0.0.3.
    QTest::keyClicks(view.FilterBox(), QStringLiteral("10.0.0.3"));
    EXPECT_EQ(Names(view), QStringList{QStringLiteral("Kiln")});
}

// The tree and the all-devices list show the same devices: a lost device
// that leaves the tree leaves the list, and so does an identity that a
// connection gave up for another MAC.
TEST_F(CFleetViewsTest, AllDevicesDropsWhatTheTreeDrops)
{
    CTestPeer a, b;
    ASSERT_TRUE(Connect(a, 1, "Press", "Line"));
    ASSERT_TRUE(Connect(b, 2, "Drill", "Yard"));
    const OverviewHost host = AllDevicesHost();
    CTavimoorNMSView view(host);
    view.OnInitialUpdate();
    b.Close();
    // The refresh below drops only devices already marked lost, so the loss must have arrived
    // first. Yard then disappears too, as Drill was its one device.
    ASSERT_TRUE(WaitUntil([&] { return view.GetItemImage(1) == kImageDisconnected; }));
    Tree().RefreshTree();
    EXPECT_EQ(GroupNames(Tree()), QStringList{QStringLiteral("Line")});
    EXPECT_EQ(Names(view), QStringList{QStringLiteral("Press")});

    // The open connection of Press now reports MAC tail 5. The old identity must go as the new one
    // comes, leaving one row.
    a.Send(MakeDeviceInfoFrame(5, "Press-2", "Line", 4));
    ASSERT_TRUE(WaitUntil([&] { return Names(view) == QStringList{QStringLiteral("Press-2")}; }));
    EXPECT_EQ(DeviceNames(Tree(), QStringLiteral("Line")), QStringList{QStringLiteral("Press-2")});
}

TEST_F(CFleetViewsTest, GroupNodesCountConnectedAndAllDevices)
{
    AddDevice(0, 1, "Press", "Line");
    AddDevice(1, 2, "Drill", "Line");
    AddDevice(2, 3, "Kiln", "Yard");
    const auto count = [this](const char* szGroup) {
        return Tree().CountText(Tree().HandleOf(GroupNode(Tree(), QString::fromLatin1(szGroup))));
    };
    EXPECT_EQ(count("Line"), QStringLiteral("(2/2)"));
    EXPECT_EQ(count("Yard"), QStringLiteral("(1/1)"));
    EXPECT_EQ(Tree().CountText(Tree().RootItem()), QString());

    // No peer closes here, so the test clears the slot's connected flag itself and then tells the
    // tree. The device still counts in the total: (1/2).
    CSlotStateSeed::Connected(Link().Slot(1)) = 0;
    Tree().MarkDisconnected(LocalDeviceKey(1));
    EXPECT_EQ(count("Line"), QStringLiteral("(1/2)"));
    // Adding a key the tree already holds revives its node and adds no second one, so the total
    // stays 2.
    Tree().AddDevice(LocalDeviceKey(1)); // it reported again
    EXPECT_EQ(count("Line"), QStringLiteral("(2/2)"));
    // Removal, unlike a loss, lowers both figures: (2/2) becomes (1/1).
    Tree().RemoveDevice(LocalDeviceKey(0));
    EXPECT_EQ(count("Line"), QStringLiteral("(1/1)"));
    Tree().MarkDisconnected(LocalDeviceKey(1));
    Tree().RefreshTree();
    EXPECT_EQ(GroupNames(Tree()), QStringList{QStringLiteral("Yard")});
    // The name column holds the group alone; the count stands beside it.
    EXPECT_EQ(GroupNode(Tree(), QStringLiteral("Yard"))->text(0), QStringLiteral("Yard"));
}

TEST_F(CFleetViewsTest, DeviceNoticesCanBeTurnedOffFromTheViewMenu)
{
    // No desktop here: no tray, and no session bus to reach anything on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    QAction* pNotices = MenuAction(ID_DEVICE_NOTICES);
    ASSERT_TRUE(pNotices->isEnabled());
    EXPECT_TRUE(pNotices->isChecked());
    pNotices->trigger();
    EXPECT_FALSE(MenuAction(ID_DEVICE_NOTICES)->isChecked());
    EXPECT_EQ(ReadSettingNumber(Setting::DeviceNotices), 0u);

    CTestPeer a;
    ASSERT_TRUE(Connect(a, 1, "Press", "Line"));
    a.Close();
    // The recorded loss time proves the loss was handled. Events then keep running for a while, so
    // that a delayed notice would still be caught by the check for none.
    ASSERT_TRUE(WaitUntil([&] { return Frame().Fleet().History().LostTime("00-90-e8-00-00-01").isValid(); }));
    PumpEvents(600);
    EXPECT_EQ(Frame().LastNoticeOutlet(), QString());

    MenuAction(ID_DEVICE_NOTICES)->trigger();
    EXPECT_EQ(ReadSettingNumber(Setting::DeviceNotices), 1u);
    CTestPeer b;
    ASSERT_TRUE(Connect(b, 2, "Drill", "Line"));
    b.Close();
    // With neither tray nor session bus to use, the notice falls back to the status bar.
    ASSERT_TRUE(WaitUntil([&] { return !Frame().LastNoticeOutlet().isEmpty(); }));
    EXPECT_EQ(Frame().LastNoticeOutlet(), QStringLiteral("status bar"));
    EXPECT_EQ(Frame().statusBar()->currentMessage(), QStringLiteral("Device lost: Drill (10.0.0.2)"));
}

TEST_F(CFleetViewsTest, TreeFilterShowsMatchingDevicesAndTheirGroups)
{
    AddDevice(0, 1, "Press", "Line");
    AddDevice(1, 2, "Drill", "Line");
    AddDevice(2, 3, "Kiln", "Yard");
    const auto shown = [this] {
        QStringList names;
        QTreeWidgetItem* pRoot = Tree().ItemFromHandle(Tree().RootItem());
        for (int g = 0; g < pRoot->childCount(); ++g) {
            for (int d = 0; d < pRoot->child(g)->childCount(); ++d) {
                const QTreeWidgetItem* pDevice = pRoot->child(g)->child(d);
                // A hidden group does not set the hidden flag of its children, so the parent has
                // to be asked as well.
                if (!pDevice->isHidden() && !pDevice->parent()->isHidden())
                    names << pDevice->text(0);
            }
        }
        return names;
    };
    // Matching ignores case, as "KILN" shows. "lab" occurs in none of the names or groups above
    // yet finds all three devices, so the filter reads further device text too.
    const std::pair<const char*, QStringList> cases[] = {
        {"", {"Press", "Drill", "Kiln"}},    {"KILN", {"Kiln"}}, {"10.0.0.2", {"Drill"}}, // IP address
        {"00-90-e8-00-00-01", {"Press"}},                                                 // MAC address
        {"lab", {"Press", "Drill", "Kiln"}}, {"none", {}},
    };
    for (const auto& [text, expected] : cases) {
        Tree().FilterBox()->setText(QString::fromLatin1(text));
        EXPECT_EQ(shown(), expected) << text;
    }
    Tree().FilterBox()->setText(QStringLiteral("Kiln"));
    EXPECT_TRUE(GroupNode(Tree(), QStringLiteral("Line"))->isHidden());
    // A device that arrives while filtering obeys the filter.
    AddDevice(3, 4, "Kiln-2", "Line");
    // Line was hidden and must reappear for Kiln-2, while Press and Drill in it stay hidden.
    // Kiln-2 comes first because the walk goes group by group and Line stands before Yard.
    EXPECT_EQ(shown(), (QStringList{"Kiln-2", "Kiln"}));
    EXPECT_FALSE(GroupNode(Tree(), QStringLiteral("Line"))->isHidden());
}

} // namespace
