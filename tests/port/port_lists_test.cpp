// SPDX-License-Identifier: GPL-3.0-or-later
// The two port lists: rows, columns, texts, status lamps, counters and the
// selection shared by both lists.

#include "port_fixture.h"

#include "overview/fake_launcher.h"
#include "overview/group_tree_dlg.h"
#include "overview/mouse_input.h"
#include "overview/overview_template.h"
#include "overview/overview_view.h"
#include "platform/ui/document.h"
#include "platform/ui/list_control.h"
#include "port/port_window.h"
#include "res/command_ids.h"
#include "support/event_wait.h"

#include <QAbstractItemView>
#include <QTest>
#include <QTreeWidget>

namespace {

// Drives port windows with status reports, mouse clicks and commands, then checks both lists, the
// status the link stores per port, and the bytes the peer receives. The table of cases plays two
// parts: its configurations become the ports of a test device, and its texts are what the settings
// rows must show, so row n belongs to case n. Most tests connect a peer, open the window of its
// slot and act on it; the derived fixture adds a group tree and a working overview for opening a
// window by double click. Ports are numbered from 1, while rows and stored statuses are indexed
// from 0.
struct SettingsCase {
    PortConfig config;
    // Column 0 holds the port label and is left out, so the text of column c is texts[c - 1].
    std::array<const char*, 8> texts; // columns 1 to 8
};

// The last argument packs the line format. The low two bits give the data bits (0x03 is 8bit, 0x02
// is 7bit, 0x01 is 6bit), 0x04 gives 2bits for stop, 0x08 is Odd and 0x10 is Even. So 0x02 | 0x04
// | 0x08 reads 7bit, Odd, 2bits, while 0x1B sets both parity bits and must read Unknown. The last
// case also covers an interface type and a protocol without a name. 0x1F90 is 8080, whose two
// bytes differ, so a swapped byte order would show.
const SettingsCase kSettingsCases[] = {
    {MakePortConfig("Gate", 0x00, 0, {192, 168, 0, 2}, 0x1F90, 9600, 0x03),
     {"Gate", "RS232", "passive", "192.168.0.2 : 8080", "9600", "8bit", "None", "1bit"}},
    {MakePortConfig("Scale", 0x10, 1, {10, 0, 0, 1}, 4001, 19200, 0x02 | 0x04 | 0x08),
     {"Scale", "RS422", "active", "10.0.0.1 : 4001", "19200", "7bit", "Odd", "2bits"}},
    {MakePortConfig("Door", 0x20, 2, {0, 0, 0, 0}, 65535, 115200, 0x01 | 0x10),
     {"Door", "RS485", "telnet", "0.0.0.0 : 65535", "115200", "6bit", "Even", "1bit"}},
    {MakePortConfig("Odd one", 0x30, 9, {255, 255, 255, 255}, 23, 300, 0x1B),
     {"Odd one", "Unknown", "Unknown", "255.255.255.255 : 23", "300", "8bit", "Unknown", "1bit"}},
};

// Keeps the table's order, which is what lets the tests compare row n with case n.
std::vector<PortConfig> SettingsCaseConfigs()
{
    std::vector<PortConfig> configs;
    for (const SettingsCase& c : kSettingsCases)
        configs.push_back(c.config);
    return configs;
}

// Port windows opened from a group overview as the program links them: the
// real overview template, a group tree the device link reports to, and the
// overview's double click opening the port window.
class CPortFromOverviewTest : public CPortFixture {
protected:
    void SetUp() override
    {
        // The base has to run first: it creates the link and the template at position 0 that the
        // next steps change.
        CPortFixture::SetUp();
        m_pTree = std::make_unique<CGroupTreeDlg>(m_pLink->Source(), [](TreeItemHandle) {});
        // Attached before a test connects a device, so that the device gets the tree node
        // DoubleClickInOverview looks up.
        m_pLink->SetGroupTree(m_pTree.get());
        // Replaces the empty factories the base gave the overview template. The host is put
        // together when the lambda is called, and its callback opens the port window for the key
        // it is handed.
        m_templates.At(0)->SetFactories(OverviewTemplateFactories([this] {
            return OverviewHost{&m_pLink->Source(),
                                m_pTree.get(),
                                &m_launcher,
                                &m_prompter,
                                [this](DeviceKey key) { OpenPortWindow(*m_pFrame, m_pLink->Source(), key); },
                                false,
                                {}};
        }));
    }

    void TearDown() override
    {
        // The overview's host holds raw pointers to the tree and the link, so its windows must be
        // gone before the tree is detached and the base destroys the link.
        m_templates.CloseAllDocuments();
        RunDeferredDeletes();
        m_pLink->SetGroupTree(nullptr);
        CPortFixture::TearDown();
        // Nothing in these tests may start an external program through the launcher.
        EXPECT_TRUE(m_launcher.m_calls.isEmpty());
    }

    // Opens the overview of the group the slot's device is in (its node's
    // group selected in the tree, as Group Overview needs) and double-clicks
    // the device there; the slot's port window then, or null.
    CSendaric* DoubleClickInOverview(int nSlot)
    {
        QTreeWidgetItem* pDevice = m_pTree->ItemFromHandle(m_pLink->Slot(nSlot).TreeItem());
        // A fatal assertion can't be used in a function that returns a value, so each check is an
        // expectation followed by an explicit return of null.
        EXPECT_NE(pDevice, nullptr) << "the device has no node in the tree";
        if (!pDevice)
            return nullptr;
        // The parent of the device's node is its group, and the new overview shows the group
        // selected at this moment.
        m_pTree->TreeControl()->setCurrentItem(pDevice->parent());
        CDocument* pDoc = m_templates.At(0)->OpenNewDocument();
        auto* pOverview = pDoc ? dynamic_cast<CTavimoorNMSView*>(pDoc->FirstView()) : nullptr;
        EXPECT_TRUE(pOverview && pOverview->GetItemCount() == 1) << "the overview lists the device alone";
        if (!pOverview || pOverview->GetItemCount() != 1)
            return nullptr;
        DrainEvents();
        auto* pItemView = static_cast<QAbstractScrollArea*>(pOverview->ItemView());
        DoubleClickAt(pItemView->viewport(), pOverview->ItemRect(0).center());
        // The double click must also have selected the device, so this tells a missed click from a
        // window that failed to open.
        EXPECT_EQ(pOverview->SelKey(), LocalDeviceKey(nSlot));
        return PortView(nSlot);
    }

    CFakeLauncher m_launcher;
    std::unique_ptr<CGroupTreeDlg> m_pTree;
};

} // namespace

TEST_F(CPortFixture, FourPortDeviceGivesFourRowsInBothListsWithZeroCounters)
{
    CTestPeer peer;
    const int nSlot = ConnectDevice(peer, 7, "Dev1", 4);
    ASSERT_GE(nSlot, 0);
    CSendaric* pView = OpenPortWindowFor(nSlot);
    ASSERT_NE(pView, nullptr);

    for (CListControl* pList : {&pView->StatisticsList(), &pView->SettingsList()}) {
        ASSERT_EQ(pList->GetItemCount(), 4);
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(pList->GetItemText(n, 0), QStringLiteral("P%1").arg(n + 1));
            // Image 0 is the lamp before any report has arrived.
            EXPECT_EQ(pList->GetItemImage(n), 0);
        }
    }
    for (int n = 0; n < 4; ++n) {
        for (int c = 1; c <= 5; ++c)
            EXPECT_EQ(pView->StatisticsList().GetItemText(n, c), QStringLiteral("0"));
    }
    EXPECT_FALSE(pView->StatisticsList().isHidden());
    EXPECT_TRUE(pView->SettingsList().isHidden());
    // 0 stands for no selection, as real ports start at 1.
    EXPECT_EQ(pView->SelectedPort(), 0);
}

TEST_F(CPortFixture, ColumnsHaveTheirHeadingsAndWidths)
{
    CTestPeer peer;
    // One port is enough, but there must be one: the width check below measures the texts of row
    // 0.
    CSendaric* pView = OpenPortWindowFor(ConnectDevice(peer, 7, "Dev1", 1));
    ASSERT_NE(pView, nullptr);
    const std::vector<std::pair<const char*, int>> statistics = {
        {"Port", 40},       {"Tx Bytes", 100}, {"Rx Bytes", 100}, {"Rx Parity", 80}, {"Rx Framing", 80},
        {"Rx Overrun", 80}, {"Tx/s", 60},      {"Rx/s", 60},      {"New Errors", 70}};
    const std::vector<std::pair<const char*, int>> settings = {{"Port", 40},     {"Name", 70},       {"Type", 50},
                                                               {"Protocol", 60}, {"Remote IP", 115}, {"Speed", 50},
                                                               {"Data", 50},     {"Parity", 50},     {"Stop", 50}};
    for (const auto& [pList, columns] :
         {std::pair{&pView->StatisticsList(), statistics}, std::pair{&pView->SettingsList(), settings}}) {
        ASSERT_EQ(pList->ColumnCount(), int(columns.size()));
        for (int c = 0; c < int(columns.size()); ++c) {
            EXPECT_EQ(pList->ColumnHeading(c), QString::fromLatin1(columns[c].first));
            // The base width, widened until the heading and a value fit.
            EXPECT_GE(pList->ColumnWidth(c), columns[c].second);
            // Measured with the list's own font, since widths in pixels differ between systems.
            // For the same reason the table's widths are lower bounds, not exact values.
            const QFontMetrics metrics = pList->ItemView()->fontMetrics();
            // The heading needs more than 16 pixels beyond its text, while a value just has to
            // fit.
            EXPECT_GT(pList->ColumnWidth(c), metrics.horizontalAdvance(pList->ColumnHeading(c)) + 16) << c;
            EXPECT_GT(pList->ColumnWidth(c), metrics.horizontalAdvance(pList->GetItemText(0, c))) << c;
        }
    }
}

TEST_F(CPortFixture, SettingsListShowsEachPortsConfiguration)
{
    CTestPeer peer;
    // The port count in the device info and the number of configurations are passed separately and
    // must agree; here both are 4.
    const int nSlot = ConnectDevice(peer, MakeDeviceInfo(7, "Dev1", "GroupA", 4), SettingsCaseConfigs());
    CSendaric* pView = OpenPortWindowFor(nSlot);
    ASSERT_NE(pView, nullptr);
    for (int n = 0; n < int(std::size(kSettingsCases)); ++n) {
        for (int c = 1; c <= 8; ++c)
            EXPECT_EQ(pView->SettingsList().GetItemText(n, c), QString::fromLatin1(kSettingsCases[n].texts[c - 1]))
                << "row " << n << " column " << c;
    }
}

TEST_F(CPortFixture, StatusReportsSetLampsOnChangeAndCountersAlways)
{
    CTestPeer peer;
    const int nSlot = ConnectDevice(peer, 7, "Dev1", 4);
    CSendaric* pView = OpenPortWindowFor(nSlot);
    ASSERT_NE(pView, nullptr);
    CListControl& stat = pView->StatisticsList();
    CListControl& set = pView->SettingsList();

    // The Tx count lies above 2147483647, the largest signed 32-bit value, so a counter shown as
    // signed would come out negative.
    SendStatus(peer, nSlot, MakePortStatus(2, 2, 3000000000u, 20, 3, 4, 5));
    EXPECT_EQ(stat.GetItemImage(1), 2);
    EXPECT_EQ(set.GetItemImage(1), 2);
    // The stored status is indexed from 0, so port 2 is at index 1.
    EXPECT_EQ(m_pLink->Slot(nSlot).PortDemonStatus(1), 2);
    const char* counters[] = {"3000000000", "20", "3", "4", "5"};
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(stat.GetItemText(1, c), QString::fromLatin1(counters[c - 1]));
    EXPECT_EQ(set.GetItemText(1, 0), QStringLiteral("P2"));

    // An image changed by someone else stays: the status did not change.
    pView->SetAllPortImages(0);
    SendStatus(peer, nSlot, MakePortStatus(2, 2, 11));
    // Status 2 was already stored for this port, so the lamp is left at the 0 set by hand.
    // SendStatus has already seen the Tx text turn to 11, which shows that the counters are
    // written even so.
    EXPECT_EQ(stat.GetItemImage(1), 0);

    SendStatus(peer, nSlot, MakePortStatus(3, 1, 12));
    EXPECT_EQ(stat.GetItemImage(2), 1);
    SendStatus(peer, nSlot, MakePortStatus(4, 7, 13));
    // Status 7 has no lamp of its own and falls back to the unknown image in both lists.
    EXPECT_EQ(stat.GetItemImage(3), CSendaric::kUnknownStatusImage);
    EXPECT_EQ(set.GetItemImage(3), CSendaric::kUnknownStatusImage);
    // Port 1 never reported, so its row must be untouched by the reports for ports 2 to 4.
    EXPECT_EQ(stat.GetItemText(0, 1), QStringLiteral("0"));
}

TEST_F(CPortFixture, DemonStatusChangesOfAWatchedPortAreDeviceEvents)
{
    CTestPeer peer;
    const int nSlot = ConnectDevice(peer, 7, "Dev1", 4);
    ASSERT_NE(OpenPortWindowFor(nSlot), nullptr);
    std::vector<std::pair<int, int>> changes;
    // The link also emits events of other kinds, so the handler keeps just the status changes, as
    // pairs of port and new status.
    QObject::connect(m_pLink.get(), &CDeviceLink::DeviceEventOccurred, [&](const DeviceEvent& event) {
        if (event.kind == DeviceEventKind::DemonStatus)
            changes.emplace_back(event.nPort, event.demonStatus);
    });
    // The first report of each port after the window opened tells what is,
    // not a change.
    for (int nPort = 1; nPort <= 4; ++nPort)
        SendStatus(peer, nSlot, MakePortStatus(nPort, 2, 1));
    SendStatus(peer, nSlot, MakePortStatus(2, 2, 2)); // counters only
    // The one real change: port 2 goes from 2 to 1.
    SendStatus(peer, nSlot, MakePortStatus(2, 1, 3));
    SendStatus(peer, nSlot, MakePortStatus(9, 1, 3)); // no such port
    // Seven reports lead to one event. Four were first reports, one repeated status 2, and the one
    // for port 9 has no row.
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{2, 1}}));
}

TEST_F(CPortFixture, ReportForAPortWithoutARowChangesNothing)
{
    CTestPeer peer;
    const int nSlot = ConnectDevice(peer, 7, "Dev1", 2);
    CSendaric* pView = OpenPortWindowFor(nSlot);
    ASSERT_NE(pView, nullptr);
    SendStatus(peer, nSlot, MakePortStatus(5, 2, 99));
    // Both reports travel over one connection in order, so once port 1's count is shown, the
    // report for port 5 has been handled too and the checks below are not too early.
    SendStatus(peer, nSlot, MakePortStatus(1, 2, 100));
    EXPECT_EQ(pView->StatisticsList().GetItemCount(), 2);
    // Index 4 is port 5; the status 2 it reported must not be stored.
    EXPECT_EQ(m_pLink->Slot(nSlot).PortDemonStatus(4), 0);
    EXPECT_EQ(pView->StatisticsList().GetItemImage(0), 2);
}

TEST_F(CPortFixture, SelectingARowSelectsItInTheOtherListAndDeselectingDisablesPortCommands)
{
    CTestPeer peer;
    CSendaric* pView = OpenPortWindowFor(ConnectDevice(peer, 7, "Dev1", 4));
    ASSERT_NE(pView, nullptr);
    CListControl& stat = pView->StatisticsList();
    CListControl& set = pView->SettingsList();
    EXPECT_FALSE(IsEnabled(*pView, ID_PORT_DATASCOPE));
    EXPECT_FALSE(IsEnabled(*pView, ID_RESET_COUNT));

    QWidget* pStatView = stat.ItemView();
    // Mouse events of an item view go to its viewport, and the item rectangles are in that
    // viewport's coordinates.
    QTest::mouseClick(static_cast<QAbstractItemView*>(pStatView)->viewport(), Qt::LeftButton, {},
                      stat.ItemRect(2).center());
    EXPECT_TRUE(stat.IsItemSelected(2));
    EXPECT_TRUE(set.IsItemSelected(2));
    EXPECT_EQ(pView->SelectedPort(), 3);
    EXPECT_TRUE(IsEnabled(*pView, ID_PORT_DATASCOPE));
    EXPECT_TRUE(IsEnabled(*pView, ID_RESET_COUNT));

    // Moving the selection in the settings list moves it in both.
    RunCommand(*pView, ID_PORT_SETTINGS);
    // The command above has just made the settings list the visible one, so it can now be clicked.
    auto* pSetView = static_cast<QAbstractItemView*>(set.ItemView());
    QTest::mouseClick(pSetView->viewport(), Qt::LeftButton, {}, set.ItemRect(0).center());
    EXPECT_EQ(pView->SelectedPort(), 1);
    EXPECT_TRUE(stat.IsItemSelected(0));
    // The old selection, row 2, has to go in both lists; otherwise the two would disagree on the
    // selected port.
    EXPECT_FALSE(stat.IsItemSelected(2));
    EXPECT_FALSE(set.IsItemSelected(2));

    // A click below the rows deselects in the visible list only.
    QTest::mouseClick(pSetView->viewport(), Qt::LeftButton, {}, QPoint(10, pSetView->viewport()->height() - 5));
    EXPECT_FALSE(set.IsItemSelected(0));
    EXPECT_TRUE(stat.IsItemSelected(0));
    // Row 0 is still selected in the hidden statistics list, yet no port counts as selected:
    // SelectedPort and the commands follow the visible list.
    EXPECT_EQ(pView->SelectedPort(), 0);
    EXPECT_FALSE(IsEnabled(*pView, ID_PORT_DATASCOPE));
    EXPECT_FALSE(IsEnabled(*pView, ID_RESET_COUNT));
}

TEST_F(CPortFixture, StatisticsAndSettingsSwitchTheShownList)
{
    CTestPeer peer;
    CSendaric* pView = OpenPortWindowFor(ConnectDevice(peer, 7, "Dev1", 2));
    ASSERT_NE(pView, nullptr);
    // The check marks tell which list is shown, so exactly one of the two commands is checked at a
    // time.
    EXPECT_TRUE(IsChecked(*pView, ID_PORT_STATISTICS));
    EXPECT_FALSE(IsChecked(*pView, ID_PORT_SETTINGS));
    RunCommand(*pView, ID_PORT_SETTINGS);
    EXPECT_TRUE(pView->StatisticsList().isHidden());
    EXPECT_FALSE(pView->SettingsList().isHidden());
    EXPECT_TRUE(IsChecked(*pView, ID_PORT_SETTINGS));
    EXPECT_FALSE(IsChecked(*pView, ID_PORT_STATISTICS));
    // The settings list was hidden until now and must still have been given the full area of the
    // view.
    EXPECT_EQ(pView->SettingsList().geometry(), pView->rect());
    RunCommand(*pView, ID_PORT_STATISTICS);
    EXPECT_FALSE(pView->StatisticsList().isHidden());
    EXPECT_TRUE(pView->SettingsList().isHidden());
}

TEST_F(CPortFixture, ResetCountSendsTheSelectedPort)
{
    CTestPeer peer;
    CSendaric* pView = OpenPortWindowFor(ConnectDevice(peer, 7, "Dev1", 4));
    ASSERT_NE(pView, nullptr);
    // Row 3 is port 4, and the command must carry the port number, not the row.
    pView->StatisticsList().SetItemSelected(3, true);
    ASSERT_EQ(pView->SelectedPort(), 4);
    // Empties what the peer has received so far, so the wait below can match only bytes that
    // arrive from here on.
    peer.TakeReceived();
    EXPECT_TRUE(RunCommand(*pView, ID_RESET_COUNT));
    EXPECT_TRUE(WaitForCommand(peer, CMD_RESET_COUNT, 4));
    // The counters change only with the device's next report.
    EXPECT_EQ(pView->StatisticsList().GetItemText(3, 1), QStringLiteral("0"));
}

TEST_F(CPortFixture, ResetCountReachesEverySelectedPortOnce)
{
    CTestPeer peer;
    const int nSlot = ConnectDevice(peer, 7, "Dev1", 4);
    CSendaric* pView = OpenPortWindowFor(nSlot);
    ASSERT_NE(pView, nullptr);
    // Gathers the command events to show that one command on several ports is reported once.
    std::vector<DeviceEvent> commands;
    QObject::connect(m_pLink.get(), &CDeviceLink::DeviceEventOccurred, [&](const DeviceEvent& event) {
        if (event.kind == DeviceEventKind::Command)
            commands.push_back(event);
    });
    // Ports 1 and 3 with Ctrl, as a user picks them; both lists agree.
    auto* pStatView = static_cast<QAbstractItemView*>(pView->StatisticsList().ItemView());
    QTest::mouseClick(pStatView->viewport(), Qt::LeftButton, {}, pView->StatisticsList().ItemRect(0).center());
    // The plain click before this selects row 0 alone, and Ctrl adds row 2 without clearing it.
    QTest::mouseClick(pStatView->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      pView->StatisticsList().ItemRect(2).center());
    EXPECT_EQ(pView->SettingsList().GetSelectedItems(), (QList<int>{0, 2}));
    EXPECT_EQ(pView->SelectedPort(), 1) << "the first selected port is the DataScope's";
    peer.TakeReceived();
    EXPECT_TRUE(RunCommand(*pView, ID_RESET_COUNT));
    // Waits for port 3, the later of the two; bytes arrive in order, so port 1's frame is there as
    // well.
    ASSERT_TRUE(WaitForCommand(peer, CMD_RESET_COUNT, 3));
    const QByteArray received = peer.Received();
    // The frames for ports 1 and 3 must follow each other in rising order with nothing between
    // them.
    EXPECT_TRUE(received.contains(QByteArray("\x53\x06\x01\x45\x53\x06\x03\x45", 8)))
        << received.toHex(' ').constData();
    // Counting the two leading bytes catches a frame sent twice or one for an unselected port,
    // which the check above would let pass.
    EXPECT_EQ(received.count(QByteArray("\x53\x06", 2)), 2);
    // Two frames went out but there is one event, whose text gives the number of ports.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].reason, QStringLiteral("Reset Count: 2 ports"));
}

TEST_F(CPortFixture, ReopenedWindowShowsEachLampAtItsFirstReport)
{
    CTestPeer peer;
    const int nSlot = ConnectDevice(peer, 7, "Dev1", 2);
    CSendaric* pView = OpenPortWindowFor(nSlot);
    ASSERT_NE(pView, nullptr);
    SendStatus(peer, nSlot, MakePortStatus(1, 2, 1));
    SendStatus(peer, nSlot, MakePortStatus(2, 0, 2));
    CloseWindow(*pView);
    // Closing the window resets all kMaxPorts entries, not just the two this device has. Both
    // statuses reported below, 2 and 0, differ from 0xFF, so each counts as a change in the new
    // window.
    for (int k = 0; k < kMaxPorts; ++k)
        EXPECT_EQ(m_pLink->Slot(nSlot).PortDemonStatus(k), 0xFF) << k;

    pView = OpenPortWindowFor(nSlot);
    ASSERT_NE(pView, nullptr);
    // The new window starts at image 0, although the last status of port 1 was 2.
    EXPECT_EQ(pView->StatisticsList().GetItemImage(0), 0);
    SendStatus(peer, nSlot, MakePortStatus(1, 2, 3));
    SendStatus(peer, nSlot, MakePortStatus(2, 0, 4));
    EXPECT_EQ(pView->StatisticsList().GetItemImage(0), 2);
    // Image 0 looks the same before and after a report of status 0, so for port 2 the stored
    // status is checked instead: it went from 0xFF to 0.
    EXPECT_EQ(m_pLink->Slot(nSlot).PortDemonStatus(1), 0);
}

TEST_F(CPortFromOverviewTest, LostConnectionLeavesTheLastConfigurationWithImagesZero)
{
    CTestPeer peer;
    const int nSlot = ConnectDevice(peer, MakeDeviceInfo(7, "Dev1", "GroupA", 4), SettingsCaseConfigs());
    CSendaric* pView = OpenPortWindowFor(nSlot);
    ASSERT_NE(pView, nullptr);
    SendStatus(peer, nSlot, MakePortStatus(1, 2, 1));
    peer.Close();
    // m_bAutoDelete is false by default in the fixture, so the slot keeps the lost device and its
    // window stays open.
    ASSERT_TRUE(WaitUntil([&] { return !m_pLink->Slot(nSlot).IsConnected(); }));
    // The lamp showed 2 before the loss; losing the connection puts it back to 0, while the
    // configuration texts stay.
    EXPECT_EQ(pView->StatisticsList().GetItemImage(0), 0);
    EXPECT_EQ(pView->SettingsList().GetItemImage(0), 0);
    EXPECT_EQ(pView->SettingsList().GetItemText(0, 4), QStringLiteral("192.168.0.2 : 8080"));
    CloseWindow(*pView);

    // Opened again from the overview while the device is away.
    pView = DoubleClickInOverview(nSlot);
    // Opening must work without a connection, from the configuration the slot still holds.
    ASSERT_NE(pView, nullptr);
    ASSERT_EQ(pView->SettingsList().GetItemCount(), 4);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(pView->SettingsList().GetItemImage(n), 0);
        // Row 0 had a Tx count of 1 in the closed window; the counters are not carried over to the
        // new one.
        EXPECT_EQ(pView->StatisticsList().GetItemText(n, 1), QStringLiteral("0"));
        for (int c = 1; c <= 8; ++c)
            EXPECT_EQ(pView->SettingsList().GetItemText(n, c), QString::fromLatin1(kSettingsCases[n].texts[c - 1]));
    }
}
