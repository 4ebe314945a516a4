// SPDX-License-Identifier: GPL-3.0-or-later
// A fleet worked as a user would: the all-devices list filtered and sorted,
// a device that drops told on the desktop (a notification service on a
// private session bus records it) and found in the device events.

#include "console_walkthrough.h"

#include "fleet/device_event_history.h"
#include "overview/group_tree_dlg.h"
#include "overview/overview_view.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"
#include "res/command_ids.h"
#include "shell/main_frame.h"
#include "support/event_wait.h"
#include "support/fake_notification_service.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

namespace {

// Works the all-devices list, the group tree and the device event history with fleets of 7 and 200
// simulated devices. Each test starts its fleets, waits until the history has recorded the
// connections, then filters and sorts the list through its real widgets and compares rows, status
// text and counts. Later expectations build on earlier steps: the filter and sort stay in force
// when the pump is lost, and the event totals add up from the connects. The template position is
// how the tests reach the list's document.
constexpr int kAllDevicesTemplatePosition = 3;

// Derives the MAC's last byte and the hall from n, so n must differ between devices of one test
// and stay below 256 to fit two hex digits. For n = 7 the MAC ends in 01-07 and the hall is 7 % 3
// = 1.
SimDeviceSpec Device(int n, const char* szName, const char* szGroup, const char* szIp)
{
    return {QStringLiteral("02-54-20-00-01-%1").arg(n, 2, 16, QLatin1Char('0')),
            QString::fromLatin1(szName),
            QString::fromLatin1(szGroup),
            QStringLiteral("Hall %1").arg(n % 3),
            QString::fromLatin1(szIp),
            {QStringLiteral("Line, RS232, active, 10.200.3.1:4001, 9600, 8N1")}};
}

// Reads the rows in the order the list presents them, so the result reflects the current filter
// and sorting.
QStringList Column(const CListControl& list, int nColumn)
{
    QStringList texts;
    for (int i = 0; i < list.GetItemCount(); ++i)
        texts << list.GetItemText(i, nColumn);
    return texts;
}

// Clicks 10 pixels inside the section's left edge, because a press right on the border would grab
// the resize handle instead of sorting. The position is relative to the viewport, so the section
// must be scrolled into view.
void ClickHeading(QHeaderView& header, int nSection)
{
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                      QPoint(header.sectionViewportPosition(nSection) + 10, header.height() / 2));
}

} // namespace

TEST_F(CWalkthroughTest, AllDevicesFilteredAndSortedAndALostDeviceIsTold)
{
    // Must be running before a device is lost, or the notice would have nowhere to be recorded.
    CFakeNotificationService notices;
    ASSERT_TRUE(notices.IsRunning());
    StartFleet(QStringLiteral("plant"),
               {Device(1, "Press-1", "Line", "10.2.0.100"), Device(2, "Drill-2", "Line", "10.2.0.9"),
                Device(3, "Kiln-3", "Line", "10.2.0.10"), Device(4, "Crane-4", "Yard", "10.3.0.4"),
                Device(5, "Lathe-5", "Line", "10.2.0.55"), Device(6, "Dock-6", "Yard", "10.3.0.6")});
    StartFleet(QStringLiteral("pump"), {Device(7, "Pump-7", "Yard", "10.2.0.7")});
    // Waits for the history rather than the tree: one connect event per device gives 7, the base
    // for the total of 8 checked further down.
    ASSERT_TRUE(WaitUntil([&] { return Frame().Fleet().History().Count() == 7; }, 15000));
    // Crane-4, Dock-6 and Pump-7 are the three devices in Yard.
    EXPECT_EQ(Tree().CountText(Tree().HandleOf(GroupNode(QStringLiteral("Yard")))), QStringLiteral("(3/3)"));

    ASSERT_TRUE(Trigger(Frame().Actions(), ID_ALL_DEVICES));
    CDocTemplate* pTemplate = Frame().Templates().At(kAllDevicesTemplatePosition);
    ASSERT_TRUE(pTemplate && pTemplate->Documents().size() == 1);
    auto* pList = dynamic_cast<CTavimoorNMSView*>(pTemplate->Documents().front()->FirstView());
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pTemplate->Documents().front()->GetTitle(), QStringLiteral("All Devices"));
    EXPECT_TRUE(StateOf(Frame().Actions(), ID_ALL_DEVICES).bChecked);
    ASSERT_EQ(pList->GetItemCount(), 7);

    // The devices of the 10.2 network, by address as numbers.
    QTest::keyClicks(pList->FilterBox(), QStringLiteral("10.2."));
    EXPECT_EQ(Frame().statusBar()->currentMessage(), QStringLiteral("5 of 7 devices"));
    ClickHeading(*pList->Header(), 2);
    EXPECT_EQ(Column(*pList, 2), (QStringList{"10.2.0.7", "10.2.0.9", "10.2.0.10", "10.2.0.55", "10.2.0.100"}));
    // The other columns must move along with the addresses: Pump-7 has the lowest one and is the
    // Yard device among the five.
    EXPECT_EQ(Column(*pList, kOverviewGroupColumn), (QStringList{"Yard", "Line", "Line", "Line", "Line"}));
    EXPECT_EQ(Column(*pList, kOverviewLastSeenColumn), QStringList(5, QStringLiteral("connected")));

    // The pump's fleet ends: its connection goes.
    ASSERT_TRUE(m_fleets.back()->Stop());
    ASSERT_TRUE(WaitUntil([&] { return !notices.Notices().isEmpty(); }, 15000));
    EXPECT_EQ(notices.Notices(), QStringList{QStringLiteral("TavimoorNMS|Device lost: Pump-7 (10.2.0.7)")});
    EXPECT_EQ(Frame().LastNoticeOutlet(), QStringLiteral("bus"));
    // Row 0 is still the pump, as a lost device keeps its place in the filtered and sorted list.
    EXPECT_EQ(pList->GetItemImage(0), kImageDisconnected);
    EXPECT_NE(pList->GetItemText(0, kOverviewLastSeenColumn), QStringLiteral("connected"));
    // The first number counts the connected devices, the second those known to the group, so a
    // loss lowers just the first.
    EXPECT_EQ(Tree().CountText(Tree().HandleOf(GroupNode(QStringLiteral("Yard")))), QStringLiteral("(2/3)"));
    Sight(QStringLiteral("all-devices"));

    // The device events of the pump: its connect, then its loss, newest first.
    ASSERT_TRUE(Trigger(Frame().Actions(), ID_DEVICE_EVENTS));
    QWidget* pEvents = Frame().DeviceEventsWindow();
    ASSERT_NE(pEvents, nullptr);
    EXPECT_TRUE(pEvents->isVisible());
    auto* pEventList = pEvents->findChild<QTreeView*>(QStringLiteral("eventList"));
    ASSERT_NE(pEventList, nullptr);
    // Seven connects and one loss.
    EXPECT_EQ(pEventList->model()->rowCount(), 8);
    // Typed in lower case although the device is called Pump-7, so the filter has to ignore case
    // to leave its two events.
    QTest::keyClicks(pEvents->findChild<QLineEdit*>(QStringLiteral("eventFilter")), QStringLiteral("pump"));
    ASSERT_EQ(pEventList->model()->rowCount(), 2);
    EXPECT_EQ(pEventList->model()->index(0, kEventColumnEvent).data().toString(), QStringLiteral("Lost"));
    EXPECT_EQ(pEventList->model()->index(1, kEventColumnEvent).data().toString(), QStringLiteral("Connected"));
    EXPECT_TRUE(pEventList->model()
                    ->index(1, kEventColumnDetails)
                    .data()
                    .toString()
                    .startsWith(QStringLiteral("from 127.0.0.1:")));
    pEvents->findChild<QLineEdit*>(QStringLiteral("eventFilter"))->clear();
    Sight(QStringLiteral("device-events"), pEvents);
}

TEST_F(CWalkthroughTest, TwoHundredDevicesInTheAllDevicesListAndACopiedMac)
{
    std::vector<SimDeviceSpec> devices;
    for (int n = 0; n < 200; ++n)
        devices.push_back({QStringLiteral("02-54-30-00-%1-%2")
                               .arg(n / 256, 2, 16, QLatin1Char('0'))
                               .arg(n % 256, 2, 16, QLatin1Char('0')),
                           QStringLiteral("DS-%1").arg(n, 3, 10, QLatin1Char('0')),
                           QStringLiteral("Plant-%1").arg(n % 5),
                           QStringLiteral("Hall %1").arg(n % 7),
                           QStringLiteral("10.4.%1.%2").arg(n / 100).arg(n % 100),
                           {QStringLiteral("Line, RS232, active, 10.200.3.1:4001, 9600, 8N1")}});
    StartFleet(QStringLiteral("plant"), devices);
    // Both counts are awaited, since a slot in use does not by itself show that its connect has
    // reached the history.
    ASSERT_TRUE(WaitUntil(
        [&] { return Frame().Link().UsedSlotCount() == 200 && Frame().Fleet().History().Count() == 200; }, 30000));
    // 200 devices over five groups make 40 in each.
    EXPECT_EQ(Tree().CountText(Tree().HandleOf(GroupNode(QStringLiteral("Plant-3")))), QStringLiteral("(40/40)"));

    ASSERT_TRUE(Trigger(Frame().Actions(), ID_ALL_DEVICES));
    auto* pList = dynamic_cast<CTavimoorNMSView*>(
        Frame().Templates().At(kAllDevicesTemplatePosition)->Documents().front()->FirstView());
    ASSERT_NE(pList, nullptr);
    ASSERT_EQ(pList->GetItemCount(), 200);
    // Matches n from 100 to 199, the upper half of the fleet.
    QTest::keyClicks(pList->FilterBox(), QStringLiteral("10.4.1."));
    EXPECT_EQ(Frame().statusBar()->currentMessage(), QStringLiteral("100 of 200 devices"));
    ClickHeading(*pList->Header(), 2);
    ClickHeading(*pList->Header(), 2); // descending
    EXPECT_EQ(pList->GetItemText(0, 2), QStringLiteral("10.4.1.99"));
    EXPECT_EQ(pList->GetItemText(99, 2), QStringLiteral("10.4.1.0"));

    // A second device claims the MAC of the first: the history names both connections.
    StartFleet(QStringLiteral("copies"),
               {Device(1, "Orig-1", "Yard", "10.5.0.1"), Device(2, "Copy-2", "Yard", "10.5.0.2")},
               {QStringLiteral("--duplicate-mac")});
    CDeviceEventHistory& history = Frame().Fleet().History();
    // Gives the first matching row or -1, so it serves both as the wait condition and as the
    // lookup.
    const auto duplicateRow = [&] {
        for (int r = 0; r < history.Count(); ++r) {
            if (history.Text(r, kEventColumnEvent) == QStringLiteral("MAC on second connection"))
                return r;
        }
        return -1;
    };
    ASSERT_TRUE(WaitUntil([&] { return duplicateRow() >= 0; }, 15000));
    // The row is looked up afresh, because the newest events come first and a later one would
    // shift the number found while waiting.
    const QString details = history.Text(duplicateRow(), kEventColumnDetails);
    EXPECT_TRUE(details.startsWith(QStringLiteral("now from 127.0.0.1:"))) << details.toStdString();
    EXPECT_TRUE(details.contains(QStringLiteral("; the connection from 127.0.0.1:"))) << details.toStdString();
}
