// SPDX-License-Identifier: GPL-3.0-or-later
// Working on a fleet of 200 simulated devices: several devices chosen in
// the all-devices list and reset through its context menu (the simulator
// counts every reset), their port windows opened at once, and the lost
// devices found with the state filter after 20 of them drop.

#include "console_walkthrough.h"

#include "fleet/device_event_history.h"
#include "overview/overview_view.h"
#include "platform/core/item_roles.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"
#include "port/sendaric.h"
#include "res/command_ids.h"
#include "settings/settings_keys.h"
#include "shell/main_frame.h"
#include "support/event_wait.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

namespace {

constexpr int kAllDevicesTemplatePosition = 3;
constexpr int kPortTemplatePosition = 1;

std::vector<SimDeviceSpec> Devices(int nFirst, int nCount, const QString& strGroup)
{
    std::vector<SimDeviceSpec> devices;
    for (int n = nFirst; n < nFirst + nCount; ++n)
        devices.push_back({QStringLiteral("02-54-40-00-%1-%2")
                               .arg(n / 256, 2, 16, QLatin1Char('0'))
                               .arg(n % 256, 2, 16, QLatin1Char('0')),
                           QStringLiteral("DS-%1").arg(n, 3, 10, QLatin1Char('0')),
                           strGroup.isEmpty() ? QStringLiteral("Plant-%1").arg(n % 5) : strGroup,
                           QStringLiteral("Hall %1").arg(n % 7),
                           QStringLiteral("10.6.%1.%2").arg(n / 100).arg(n % 100),
                           {QStringLiteral("Line, RS232, active, 10.200.3.1:4001, 9600, 8N1"),
                            QStringLiteral("Scale, RS485, passive, 10.200.3.1:4002, 19200, 8N1")}});
    return devices;
}

} // namespace

TEST_F(CWalkthroughTest, TwoHundredDevicesWorkedThroughTheContextMenu)
{
    CSimFleetProcess& plant = StartFleet(QStringLiteral("plant"), Devices(0, 180, {}),
                                         {QStringLiteral("--status-interval"), QStringLiteral("500"),
                                          QStringLiteral("--return-after"), QStringLiteral("1")});
    CSimFleetProcess& far = StartFleet(QStringLiteral("far"), Devices(180, 20, QStringLiteral("Far")));
    ASSERT_TRUE(WaitUntil([&] { return Frame().Link().UsedSlotCount() == 200; }, 30000));
    ASSERT_TRUE(Trigger(Frame().Actions(), ID_ALL_DEVICES));
    auto* pList = dynamic_cast<CTavimoorNMSView*>(
        Frame().Templates().At(kAllDevicesTemplatePosition)->Documents().front()->FirstView());
    ASSERT_NE(pList, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return pList->GetItemCount() == 200; }, 15000));

    // Three devices of the list, chosen as a user does: a click, then Shift.
    QTest::keyClicks(pList->FilterBox(), QStringLiteral("DS-00"));
    ASSERT_EQ(pList->GetItemCount(), 10);
    ClickRow(*pList, 0);
    auto* pRows = static_cast<QAbstractItemView*>(pList->ItemView());
    QTest::mouseClick(pRows->viewport(), Qt::LeftButton, Qt::ShiftModifier, pList->ItemRect(2).center());
    ASSERT_EQ(pList->SelectedMacs().size(), 3);
    pList->ShowContextMenu(pRows->viewport()->mapToGlobal(pList->ItemRect(2).center()));
    QMenu* pMenu = pList->findChild<QMenu*>(QStringLiteral("deviceMenu"));
    ASSERT_NE(pMenu, nullptr);
    Sight(QStringLiteral("context-menu"));
    m_prompter.AnswerYesNo(true);
    pMenu->findChild<QAction*>(QStringLiteral("menuResetCounts"))->trigger();
    EXPECT_EQ(m_prompter.TakeQuestions(),
              QStringList{QStringLiteral("Reset the data counts of 6 ports of 3 devices?")});
    EXPECT_EQ(Frame().statusBar()->currentMessage(), QStringLiteral("Reset 6 ports of 3 devices"));
    pMenu->findChild<QAction*>(QStringLiteral("menuOpenPorts"))->trigger();
    pMenu->close();
    EXPECT_EQ(OpenDocumentCount(kPortTemplatePosition), 3);

    // The port window of one of them shows its rates once two reports came.
    CSendaric* pPorts = PortViewTitled(QStringLiteral("DS-001-10.6.0.1"));
    ASSERT_NE(pPorts, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return !pPorts->StatisticsList().GetItemText(0, 6).isEmpty(); }, 10000));
    Sight(QStringLiteral("port-rates"));

    // All Ports: the six watched ports, the busiest first when sorted.
    ASSERT_TRUE(Trigger(Frame().Actions(), ID_ALL_PORTS));
    QWidget* pAllPorts = Frame().AllPortsWindow();
    ASSERT_NE(pAllPorts, nullptr);
    auto* pPortList = pAllPorts->findChild<QTreeView*>(QStringLiteral("portList"));
    ASSERT_NE(pPortList, nullptr);
    EXPECT_TRUE(WaitUntil(
        [&] {
            QAbstractItemModel* pModel = pPortList->model();
            if (pModel->rowCount() != 6)
                return false;
            for (int r = 0; r < 6; ++r)
                if (pModel->index(r, 6).data().toString().isEmpty())
                    return false;
            return true;
        },
        10000));
    pPortList->sortByColumn(6, Qt::DescendingOrder);
    QAbstractItemModel* pPortRows = pPortList->model();
    EXPECT_GE(pPortRows->index(0, 6).data(kSortKeyRole).toDouble(),
              pPortRows->index(5, 6).data(kSortKeyRole).toDouble());
    QTest::keyClicks(pAllPorts->findChild<QLineEdit*>(QStringLiteral("portFilter")), QStringLiteral("DS-001"));
    EXPECT_EQ(pPortRows->rowCount(), 2);
    pAllPorts->findChild<QLineEdit*>(QStringLiteral("portFilter"))->clear();
    Sight(QStringLiteral("all-ports"), pAllPorts);
    pAllPorts->hide();

    // Twenty devices drop; the state filter finds them.
    ASSERT_TRUE(far.Stop());
    ASSERT_TRUE(Trigger(Frame().Actions(), ID_ALL_DEVICES));
    pList->FilterBox()->clear();
    pList->StateBox()->setCurrentIndex(2);
    EXPECT_TRUE(WaitUntil([&] { return pList->GetItemCount() == 20; }, 15000));
    EXPECT_EQ(Frame().statusBar()->currentMessage(), QStringLiteral("20 of 200 devices"));
    EXPECT_EQ(pList->GetItemText(0, kOverviewGroupColumn), QStringLiteral("Far"));
    Sight(QStringLiteral("problem-view"));

    // The console is closed and started again: the all-devices list comes
    // back at once as it was set up, the port windows as their devices return.
    WriteSettingNumber(Setting::RestoreWorkspace, kRestoreAlways);
    RestartConsole();
    ASSERT_TRUE(WaitUntil([&] { return OpenDocumentCount(kPortTemplatePosition) == 3; }, 30000));
    for (const char* szTitle : {"DS-000-10.6.0.0", "DS-001-10.6.0.1", "DS-002-10.6.0.2"})
        EXPECT_NE(PortViewTitled(QString::fromLatin1(szTitle)), nullptr) << szTitle;
    CDocTemplate* pAll = Frame().Templates().At(kAllDevicesTemplatePosition);
    ASSERT_TRUE(pAll && pAll->Documents().size() == 1);
    auto* pListBack = dynamic_cast<CTavimoorNMSView*>(pAll->Documents().front()->FirstView());
    ASSERT_NE(pListBack, nullptr);
    EXPECT_EQ(pListBack->StateBox()->currentIndex(), 2) << "still filtered to the lost devices";
    // The history came back with them: the resets and the twenty losses.
    const CDeviceEventHistory& history = Frame().Fleet().History();
    int nCommands = 0, nLost = 0;
    for (int r = 0; r < history.Count(); ++r) {
        nCommands += history.Text(r, kEventColumnEvent) == QStringLiteral("Command") ? 1 : 0;
        nLost += history.Text(r, kEventColumnEvent) == QStringLiteral("Lost") ? 1 : 0;
    }
    EXPECT_EQ(nCommands, 3);
    EXPECT_GE(nLost, 20);

    // The simulator saw one reset per port of each chosen device, nothing else.
    ASSERT_TRUE(plant.Stop());
    for (const char* szName : {"DS-000", "DS-001", "DS-002"})
        EXPECT_EQ(plant.Counter(QString::fromLatin1(szName), QStringLiteral("resets")), 2) << szName;
    EXPECT_EQ(plant.Counter(QStringLiteral("DS-003"), QStringLiteral("resets")), 0);
}
