// SPDX-License-Identifier: GPL-3.0-or-later
// The windows fed by a source that is not the link: a fleet of two
// collectors, more devices than the link has slots, one collector gone.
// What they show comes from the interface alone.

#include "fake_launcher.h"
#include "overview_fixture.h"

#include "devlink/device_text.h"
#include "fleet/all_ports_model.h"
#include "overview/device_actions.h"
#include "overview/group_tree_dlg.h"
#include "overview/overview_view.h"
#include "port/port_model.h"
#include "support/event_wait.h"
#include "support/fake_device_source.h"
#include "support/scripted_prompter.h"
#include "support/test_peer.h"

#include <QCoreApplication>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

constexpr int kDevices = 600;
constexpr int kNorth = 300; // the first 300 report through "north", the rest through "south"

DeviceInfo FleetDeviceInfo(int i)
{
    const QByteArray name = "Dev-" + QByteArray::number(i);
    const char* szGroups[] = {"Line A", "Line B", "Line C"};
    DeviceInfo info = MakeDeviceInfo(0, name.constData(), szGroups[i % 3], 4);
    info.mac[4] = std::uint8_t(i >> 8);
    info.mac[5] = std::uint8_t(i);
    return info;
}

class CForeignSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_source.SetGroupTree(&m_tree);
        for (int i = 0; i < kDevices; ++i) {
            // Every tenth device of "north" has lost its connection.
            const auto state = i < kNorth && i % 10 == 9 ? SourceDeviceState::Lost : SourceDeviceState::Connected;
            m_keys.push_back(m_source.Add(FleetDeviceInfo(i),
                                          i < kNorth ? QStringLiteral("north") : QStringLiteral("south"), state));
            if (i == kNorth - 1)
                OpenAllDevices(); // the rest arrive while the list is open
        }
    }

    void OpenAllDevices()
    {
        m_pAllDevices = std::make_unique<CTavimoorNMSView>(
            OverviewHost{&m_source, &m_tree, &m_launcher, &m_prompter, {}, true, {}});
        m_pAllDevices->OnInitialUpdate();
    }

    int RowOf(int i) const { return m_pAllDevices->Model().FindRowByMac(MacText(FleetDeviceInfo(i))); }
    QString LostSince(int i) const { return m_pAllDevices->Model().TextOf(RowOf(i), kOverviewLastSeenColumn); }

    QTreeWidgetItem* NodeOf(int i) const { return m_tree.ItemFromHandle(m_source.TreeItem(m_keys[std::size_t(i)])); }

    int DeviceNodeCount() const
    {
        int n = 0;
        QTreeWidgetItem* pRoot = m_tree.ItemFromHandle(m_tree.RootItem());
        for (int g = 0; g < pRoot->childCount(); ++g)
            n += pRoot->child(g)->childCount();
        return n;
    }

    CScriptedPrompter m_prompter;
    CFakeLauncher m_launcher;
    CFakeDeviceSource m_source;
    CGroupTreeDlg m_tree{m_source, {}};
    std::unique_ptr<CTavimoorNMSView> m_pAllDevices;
    std::vector<DeviceKey> m_keys;
};

TEST_F(CForeignSourceTest, TreeAndAllDevicesShowEveryDeviceOfBothCollectors)
{
    EXPECT_EQ(DeviceNodeCount(), kDevices);
    EXPECT_EQ(m_pAllDevices->Model().ItemCount(), kDevices);
    // 200 devices a group; 10 of each 100 of "north" lost, so 190 connected.
    EXPECT_EQ(m_tree.CountText(m_tree.HandleOf(GroupNode(m_tree, QStringLiteral("Line A")))),
              QStringLiteral("(190/200)"));
    EXPECT_EQ(NodeOf(kDevices - 1)->text(0), QStringLiteral("Dev-599"));
    EXPECT_TRUE(NodeOf(kDevices - 1)->toolTip(0).contains(QStringLiteral("Collector: south")));
    EXPECT_EQ(LostSince(0), QStringLiteral("connected"));
    EXPECT_EQ(m_pAllDevices->Model().ImageOfRow(RowOf(9)), kImageDisconnected);
    const COverviewModel& model = m_pAllDevices->Model();
    EXPECT_EQ(model.index(RowOf(kDevices - 1), 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Collector: south"));
    EXPECT_EQ(model.index(RowOf(0), 3).data(Qt::ToolTipRole).toString(), QStringLiteral("Collector: north"));
}

TEST_F(CForeignSourceTest, ACollectorThatGoesOfflineMarksItsDevicesNotLost)
{
    m_source.SetCollectorState(QStringLiteral("south"), SourceDeviceState::CollectorOffline);

    for (int i : {kNorth, 450, kDevices - 1}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(LostSince(i), QStringLiteral("collector offline"));
        EXPECT_EQ(m_pAllDevices->Model().TextOf(RowOf(i), kOverviewAwayColumn), QString());
        EXPECT_EQ(m_pAllDevices->Model().ImageOfRow(RowOf(i)), kImageDisconnected);
        EXPECT_EQ(m_tree.ItemImage(m_source.TreeItem(m_keys[std::size_t(i)])), kTreeImageDeviceLost);
        EXPECT_TRUE(NodeOf(i)->toolTip(0).contains(QStringLiteral("collector offline")));
    }
    // "north" is untouched.
    EXPECT_EQ(LostSince(0), QStringLiteral("connected"));
    EXPECT_FALSE(NodeOf(0)->toolTip(0).contains(QStringLiteral("collector offline")));
    // Every south device of a group went away; 90 of its 100 north ones are connected.
    EXPECT_EQ(m_tree.CountText(m_tree.HandleOf(GroupNode(m_tree, QStringLiteral("Line B")))),
              QStringLiteral("(90/200)"));

    // The devices stay listed: the source, not the windows, decides when one goes.
    m_tree.RefreshTree();
    EXPECT_EQ(DeviceNodeCount(), kDevices);
}

TEST_F(CForeignSourceTest, AResetGoesToTheSourceAndItsRefusalIsShown)
{
    QString strReport;
    CDeviceActions actions(DeviceActionHost{
        &m_source, &m_launcher, &m_prompter, {}, [&](const QString& strText) { strReport = strText; }});
    const QList<QByteArray> macs{MacText(FleetDeviceInfo(520)), MacText(FleetDeviceInfo(9))};
    EXPECT_EQ(actions.ConnectedCount(macs), 1);
    EXPECT_EQ(actions.LostCount(macs), 1);
    // A source that cannot drop devices leaves "Remove Lost" to itself.
    EXPECT_FALSE(actions.CanRemoveLost());
    EXPECT_EQ(actions.RemoveLost(macs), 0);

    m_source.m_resetAnswer = ResetResult{false, QStringLiteral("not authorised")};
    m_prompter.AnswerYesNo(true);
    EXPECT_EQ(actions.ResetCounts(macs, 2), 1);
    const std::string key = std::to_string(m_keys[520].nValue);
    EXPECT_EQ(m_source.m_calls, (std::vector<std::string>{"reset " + key + " 2", "command " + key + " 0"}));
    EXPECT_EQ(strReport, QStringLiteral("Reset 1 port of 1 device"));
    ASSERT_TRUE(WaitUntil([&] { return strReport != QStringLiteral("Reset 1 port of 1 device"); }));
    EXPECT_EQ(strReport, QStringLiteral("Reset Count refused: not authorised"));
    // And in a notice, which stays until the user saw it.
    EXPECT_EQ(m_prompter.TakeNotices(), QStringList{QStringLiteral("Reset Count refused: not authorised")});
}

TEST_F(CForeignSourceTest, PortListsTakeTheSourcesPortsAndReports)
{
    CAllPortsModel allPorts(m_source);
    const DeviceKey key = m_keys[kDevices - 1];
    m_source.ReportPort(key, PortReport{3, 2, {1000, 2000, 0, 0, 0}, false});
    ASSERT_EQ(allPorts.rowCount(), 1);
    EXPECT_EQ(allPorts.index(0, kAllPortsDevice).data().toString(), QStringLiteral("Dev-599"));
    EXPECT_EQ(allPorts.index(0, kAllPortsRxBytes).data().toString(), QStringLiteral("2000"));

    CPortModel ports;
    ports.Refill(m_source, key);
    ASSERT_EQ(ports.PortCount(), 4);
    EXPECT_EQ(ports.SettingsOfRow(2).name, QByteArray("Port-3"));
    const PortReport report{3, 2, {1, 2, 0, 0, 0}};
    const CPortModel::StatusUpdate update = ports.UpdatePortStatuses(m_source, key, {&report, 1});
    EXPECT_EQ(update.taken, PortBit(3));
    EXPECT_EQ(update.changes.size(), 1u);
    // A key the source does not know gives no rows and takes no report.
    ports.Refill(m_source, DeviceKey{7});
    EXPECT_EQ(ports.PortCount(), 0);
    const PortReport unknown{1, 2, {}};
    EXPECT_EQ(ports.UpdatePortStatuses(m_source, DeviceKey{7}, {&unknown, 1}).taken, PortMask(0));
}

} // namespace
