// SPDX-License-Identifier: GPL-3.0-or-later
// A device that drops its connection and comes back while the user watches
// it, logs it and scopes it; the listening port moved in Communication
// Options; the Settings menu's dialogs.

#include "console_walkthrough.h"

#include "datascope/data_scope_view.h"
#include "overview/group_tree_dlg.h"
#include "platform/ui/command_actions.h"
#include "platform/ui/list_control.h"
#include "port/sendaric.h"
#include "res/command_ids.h"
#include "shell/main_frame.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>
#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

// Runs the console's main frame against simulated devices and reads the results back from the
// tree, port windows, DataScope, settings and saved log. Simulated fleets connect from outside the
// test, so the checks wait with WaitUntil wherever the result arrives through the event loop.
// Dialogs are worked inside a callback handed to RunDialog, and answers to prompts are queued in
// m_prompter before the command that asks. The two device descriptions here feed StartFleet: the
// first device is the one that drops or stays, the second proves that a moved port accepts
// newcomers.
const SimDeviceSpec kPump{
    "02-54-20-00-00-07",
    "Pump-7",
    "Yard",
    "Tank-2",
    "10.3.0.7",
    {"Valve, RS232, active, 10.200.3.1:4001, 57600, 8N1", "Level, RS485, passive, 0.0.0.0:0, 9600, 8N1"}};
const SimDeviceSpec kDock{
    "02-54-20-00-00-08", "Dock-2", "Yard", "Quay", "10.3.0.8", {"Crane, RS232, active, 10.200.3.2:4001, 9600, 8N1"}};

// Finds the button by object name, not by caption. The ASSERT leaves just this helper, so after a
// missing button the calling test is marked failed but still runs its next line.
void ClickButton(QDialog& dialog, const char* szName)
{
    auto* pButton = dialog.findChild<QPushButton*>(QString::fromLatin1(szName));
    ASSERT_NE(pButton, nullptr) << szName;
    QTest::mouseClick(pButton, Qt::LeftButton);
}

// A missing label yields an empty string, so callers fail on the comparison instead of
// dereferencing null.
QString MessagePaneText(CMainFrame& frame)
{
    auto* pPane = frame.findChild<QLabel*>(QStringLiteral("messagePane"));
    return pPane ? pPane->text() : QString();
}

// An empty list counts as false; otherwise a wait on this condition could end before the port rows
// exist.
bool AllRowImages(const CListControl& list, int nImage)
{
    for (int i = 0; i < list.GetItemCount(); ++i) {
        if (list.GetItemImage(i) != nImage)
            return false;
    }
    return list.GetItemCount() > 0;
}

} // namespace

TEST_F(CWalkthroughTest, WindowsFollowADeviceThatLeavesAndReturns)
{
    // Both resume options on, as the dialog shows them by default.
    ASSERT_TRUE(RunDialog(Frame().Actions(), ID_COMMUNICATION, [](QDialog& dialog) {
        for (const char* szBox : {"check1021", "check1022"}) {
            auto* pBox = dialog.findChild<QCheckBox*>(QString::fromLatin1(szBox));
            ASSERT_NE(pBox, nullptr);
            EXPECT_TRUE(pBox->isEnabled()) << szBox;
            EXPECT_TRUE(pBox->isChecked()) << szBox;
        }
        ClickButton(dialog, "button1");
    }));
    // Read after the dialog has closed, so these values are what pressing button1 stored.
    EXPECT_EQ(ReadSettingNumber(Setting::AutoSendaric), 1u);
    EXPECT_EQ(ReadSettingNumber(Setting::AutoDataScope), 1u);

    // The device drops its connection 4 s after each connect and is back 1 s later.
    StartFleet(QStringLiteral("pump"), {kPump},
               {QStringLiteral("--status-interval"), QStringLiteral("200"), QStringLiteral("--close-after"),
                QStringLiteral("4"), QStringLiteral("--return-after"), QStringLiteral("1")});
    // From the connect onwards the test has about 4 s before the device drops. The steps down to
    // the first "READ 0001" must fit into that span, so slow work does not belong between them.
    ASSERT_TRUE(WaitUntil([&] { return DeviceNode(QStringLiteral("Yard"), QStringLiteral("Pump-7")); }, 15000));

    // Its port window from the tree, the demon log, and the DataScope of port 1.
    DoubleClickNode(DeviceNode(QStringLiteral("Yard"), QStringLiteral("Pump-7")));
    const QString strPortTitle = QStringLiteral("Pump-7-10.3.0.7");
    ASSERT_TRUE(WaitUntil([&] { return PortViewTitled(strPortTitle) != nullptr; }));
    CSendaric* pPort = PortViewTitled(strPortTitle);
    // Remembered because the device comes back in a different slot; the later checks compare
    // against this number.
    const int nFirstSlot = LocalSlotOf(pPort->GetDevice(), kMaxSlotCount);
    CCommandActions& portActions = ActionsOf(*pPort);
    // Saving is expected to be disabled until logging has started, so the state is read on both
    // sides of the command.
    EXPECT_FALSE(StateOf(portActions, ID_SAVE_LOG).bEnabled);
    ASSERT_TRUE(Trigger(portActions, ID_LOGGING_START));
    EXPECT_TRUE(StateOf(portActions, ID_LOGGING_START).bChecked);
    EXPECT_TRUE(StateOf(portActions, ID_SAVE_LOG).bEnabled);
    EXPECT_TRUE(QFile::exists(pPort->TempLogPath()));
    // Image 2 is the row's state while connected; the same rows are expected to show image 0 after
    // the loss.
    ASSERT_TRUE(WaitUntil([&] { return AllRowImages(pPort->StatisticsList(), 2); }));
    // ID_PORT_DATASCOPE acts on the selected row. Row 0 is the pump's first port, hence "Port: 1"
    // in the title looked up next.
    ClickRow(pPort->StatisticsList(), 0);
    ASSERT_TRUE(Trigger(portActions, ID_PORT_DATASCOPE));
    CDataScopeView* pScope = ScopeViewTitled(QStringLiteral("Data Scope-Pump-7(10.3.0.7) Port: 1"));
    ASSERT_NE(pScope, nullptr);
    ASSERT_TRUE(Trigger(ActionsOf(*pScope), ID_SCOPE_START));
    // Traffic must be on the timeline before the loss, so that the stop is seen on a scope that
    // was really recording. The flag true selects the transmit row, false the other one.
    ASSERT_TRUE(WaitUntil([&] { return TimelineBytes(*pScope, true).contains("READ 0001\r"); }));

    // The connection goes: the node shows the lost device, the lamps go out,
    // the DataScope stops with the closing text in both rows.
    const TreeItemHandle hFirstNode = Frame().Link().Slot(nFirstSlot).TreeItem();
    // The socket's close clears the flag at once; the loss itself is handled
    // from the posted message, which the lost node shows.
    ASSERT_TRUE(WaitUntil([&] { return !Frame().Link().Slot(nFirstSlot).IsConnected(); }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return Tree().ItemImage(hFirstNode) == kTreeImageDeviceLost; }));
    // Checked without waiting: by the time the node shows the lost image, handling the loss must
    // already have updated the lamps and the scope. The device is back after 1 s, so these checks
    // have to follow at once.
    EXPECT_TRUE(AllRowImages(pPort->StatisticsList(), 0));
    EXPECT_FALSE(pScope->IsRunning());
    EXPECT_FALSE(StateOf(ActionsOf(*pScope), ID_SCOPE_START).bChecked);
    EXPECT_THAT(TimelineBytes(*pScope, true).toStdString(), HasSubstr("Connection Closed("));
    EXPECT_THAT(TimelineBytes(*pScope, false).toStdString(), HasSubstr("Connection Closed("));

    // It returns in another slot: the windows follow it and resume by themselves.
    ASSERT_TRUE(WaitUntil([&] { return LocalSlotOf(pPort->GetDevice(), kMaxSlotCount) != nFirstSlot; }, 10000));
    const int nNewSlot = LocalSlotOf(pPort->GetDevice(), kMaxSlotCount);
    EXPECT_EQ(pScope->GetDevice(), LocalDeviceKey(nNewSlot));
    // Comparing pointers shows that the same window was kept, not a second one opened under the
    // same title.
    EXPECT_EQ(PortViewTitled(strPortTitle), pPort);
    // An index of -1 marks the old slot as given up.
    EXPECT_EQ(Frame().Link().Slot(nFirstSlot).SlotIndex(), -1);
    EXPECT_EQ(Tree().ItemFromHandle(hFirstNode), nullptr);
    const QTreeWidgetItem* pNewNode = DeviceNode(QStringLiteral("Yard"), QStringLiteral("Pump-7"));
    ASSERT_NE(pNewNode, nullptr);
    EXPECT_EQ(Tree().ItemImage(Tree().HandleOf(pNewNode)), kTreeImageDevice);
    EXPECT_TRUE(WaitUntil([&] { return AllRowImages(pPort->StatisticsList(), 2); }));
    EXPECT_TRUE(pScope->IsRunning());
    EXPECT_TRUE(StateOf(ActionsOf(*pScope), ID_SCOPE_START).bChecked);
    // The search for "READ " starts at the closing text, so traffic from before the loss does not
    // count. If the closing text were missing, indexOf would give -1, which Qt counts from the
    // end, and the result would be false.
    EXPECT_TRUE(WaitUntil([&] {
        const QByteArray tx = TimelineBytes(*pScope, true);
        return tx.indexOf("READ ", tx.indexOf("Connection Closed(")) > 0;
    }));

    // Save Log File stores the log with the loss and the return.
    const QString strLog = FolderPath(QStringLiteral("files/pump-7.log"));
    // The answer has to be queued before the command runs, because the command asks for the file
    // name while it is being handled.
    m_prompter.AnswerSave(strLog);
    // Taken before saving, since saving ends the logging and the temporary file is expected to be
    // gone afterwards.
    const QString strTempLog = pPort->TempLogPath();
    ASSERT_TRUE(Trigger(portActions, ID_SAVE_LOG));
    EXPECT_FALSE(StateOf(portActions, ID_LOGGING_START).bChecked);
    EXPECT_FALSE(QFile::exists(strTempLog));
    EXPECT_TRUE(m_prompter.FileRequests().back().strInitialName.startsWith(QStringLiteral("Pump-7")));
    EXPECT_TRUE(m_prompter.FileRequests().back().strInitialFolder.startsWith(FolderPath(QStringLiteral("files"))));
    QFile log(strLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const std::string text = log.readAll().toStdString();
    // rfind with position 0 can match just at the start, which makes this a prefix test.
    EXPECT_EQ(text.rfind("Varnothell Sendaric Demon Log File - ", 0), 0u);
    EXPECT_THAT(text, HasSubstr("Pump-7"));
    // The pump drops again 4 s after its return, so the log may hold more than one loss. find
    // gives the first of each text, and the first loss must come before the first recovery.
    const std::size_t nClosed = text.find("\tConnection Closed. All Demons were Terminated!\r\n");
    const std::size_t nRecovered = text.find("\tConnection Recovered!\r\n\r\n");
    ASSERT_NE(nClosed, std::string::npos);
    ASSERT_NE(nRecovered, std::string::npos);
    EXPECT_LT(nClosed, nRecovered);
}

TEST_F(CWalkthroughTest, CommunicationOptionsMoveTheListeningPort)
{
    StartFleet(QStringLiteral("pump"), {kPump});
    ASSERT_TRUE(WaitUntil([&] { return DeviceNode(QStringLiteral("Yard"), QStringLiteral("Pump-7")); }, 15000));
    EXPECT_EQ(MessagePaneText(Frame()), QStringLiteral("Listening on port %1").arg(m_wPort));

    const quint16 wNewPort = FreeListenPort();
    // Zero means that no free port was found.
    ASSERT_NE(wNewPort, 0);
    ASSERT_TRUE(RunDialog(Frame().Actions(), ID_COMMUNICATION, [&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Communication Options"));
        auto* pEdit = dialog.findChild<QLineEdit*>(QStringLiteral("edit1041"));
        ASSERT_NE(pEdit, nullptr);
        EXPECT_EQ(pEdit->text(), QString::number(m_wPort));
        // With the old number selected, the typed digits replace it instead of being added to it.
        pEdit->selectAll();
        QTest::keyClicks(pEdit, QString::number(wNewPort));
        ClickButton(dialog, "button1");
        EXPECT_FALSE(dialog.isVisible());
    }));
    // Comparing the whole list also proves that no second message was shown.
    EXPECT_EQ(m_prompter.TakeMessages(),
              QStringList{QStringLiteral("Listening port value changed. Please change the device NMS settings.")});
    EXPECT_EQ(ReadSettingNumber(Setting::ListeningPort), wNewPort);
    EXPECT_TRUE(
        WaitUntil([&] { return MessagePaneText(Frame()) == QStringLiteral("Listening on port %1").arg(wNewPort); }));

    // The old port takes no one any more; the device accepted on it stays.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, m_wPort);
    // A refused connection or 2 s without an answer both give false here.
    EXPECT_FALSE(probe.waitForConnected(2000));
    // The empty braces are the simulator options; the last argument sends this fleet to the new
    // port instead of the fixture's own.
    StartFleet(QStringLiteral("dock"), {kDock}, {}, wNewPort);
    ASSERT_TRUE(WaitUntil([&] { return DeviceNode(QStringLiteral("Yard"), QStringLiteral("Dock-2")); }, 15000));
    const QTreeWidgetItem* pPump = DeviceNode(QStringLiteral("Yard"), QStringLiteral("Pump-7"));
    ASSERT_NE(pPump, nullptr);
    EXPECT_EQ(Tree().ItemImage(Tree().HandleOf(pPump)), kTreeImageDevice);
}

TEST_F(CWalkthroughTest, SettingsMenuOpensEachPreferenceDialog)
{
    const struct {
        int nId;
        const char* szTitle;
        const char* szShot;
    } dialogs[] = {
        {ID_PASSWORD, "Password Setting", "password-setting"},
        {ID_PATH_SETTING, "File Path Setting", "file-path-setting"},
        {ID_COMMUNICATION, "Communication Options", "communication-options"},
        {ID_SCREEN, "Screen Settings", "screen-settings"},
    };
    const QString strCaptures = QStringLiteral("/home/operator/captures");
    // Stored with a trailing slash, while the dialog is expected to show the folder without it.
    WriteSettingText(Setting::DefaultFilePath, strCaptures + QLatin1Char('/'));
    for (const auto& entry : dialogs) {
        // Names the dialog in a failure message, as the same checks run for four entries.
        SCOPED_TRACE(entry.szTitle);
        EXPECT_TRUE(RunDialog(Frame().Actions(), entry.nId, [&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(entry.szTitle));
            if (entry.nId == ID_PATH_SETTING) {
                auto* pPath = dialog.findChild<QLineEdit*>(QStringLiteral("edit1018"));
                ASSERT_NE(pPath, nullptr);
                EXPECT_EQ(pPath->text(), strCaptures);
            }
            // Has to come before button2, which closes the dialog.
            Sight(QString::fromLatin1(entry.szShot));
            ClickButton(dialog, "button2");
            EXPECT_FALSE(dialog.isVisible());
        }));
    }
}
