// SPDX-License-Identifier: GPL-3.0-or-later
// The workspace: the windows open at exit, their places and list set-up,
// kept in the profile and offered back at the next start (never, ask,
// always); a group's overview and a device's port window open once the
// group or device is there. The stored text is read with care.

#include "overview_fixture.h"

#include "devlink/device_text.h"
#include "fleet/device_event_history.h"
#include "platform/ui/child_frame.h"
#include "settings/history_setting.h"
#include "settings/settings_keys.h"
#include "shell/workspace_format.h"
#include "support/event_wait.h"
#include "support/test_peer.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSpinBox>

namespace {

TEST(WorkspaceFormat, KeepsEveryWindowAndReadsOnlyWhatMakesSense)
{
    const std::vector<WorkspaceWindow> windows = {
        {WorkspaceKind::GroupOverview, "Plant\tA", QRect(10, 20, 500, 300), "\x00\x01header", "dr", 2},
        {WorkspaceKind::PortWindow, "00-90-e8-00-00-01", QRect(30, 40, 600, 200), {}, {}, 0},
        {WorkspaceKind::AllDevices, {}, QRect(0, 0, 900, 480), "h", "=cmd", 1},
        {WorkspaceKind::DeviceEvents, {}, QRect(5, 5, 900, 420), {}, "press", 3},
        {WorkspaceKind::AllPorts, {}, QRect(8, 9, 910, 330), "ports", "drill", 0},
        {WorkspaceKind::DataScope, "00-90-e8-00-00-02", QRect(1, 2, 420, 260), {}, {}, 0, 16},
    };
    EXPECT_EQ(ParseWorkspace(WorkspaceText(windows)), windows);

    const std::pair<const char*, std::size_t> damaged[] = {
        {"", 0},
        {"not json", 0},
        {"{\"kind\":\"all\"}", 0},                                   // not a list
        {"[{\"kind\":\"nonsense\"},{\"kind\":\"all\"}]", 1},         // an unknown window is skipped
        {"[{\"kind\":\"port\"}]", 0},                                // a port window names its device
        {"[{\"kind\":\"all\",\"state\":99,\"geometry\":[1,2]}]", 1}, // clipped state, no place
        {"[{\"kind\":\"group\",\"key\":\"%%%\"}]", 0},
        {"[{\"kind\":\"scope\",\"key\":\"AA==\"}]", 0},             // a DataScope names its port
        {"[{\"kind\":\"scope\",\"key\":\"AA==\",\"port\":49}]", 0}, // one a device can have
    };
    for (const auto& [szText, nCount] : damaged) {
        const std::vector<WorkspaceWindow> read = ParseWorkspace(QString::fromLatin1(szText));
        EXPECT_EQ(read.size(), nCount) << szText;
        for (const WorkspaceWindow& window : read) {
            EXPECT_LE(window.nState, 2) << szText;
            EXPECT_FALSE(window.geometry.isValid()) << szText;
        }
    }
    // Thousands of entries: no more than the limit are read.
    QString many = QStringLiteral("[");
    for (int i = 0; i < 1000; ++i)
        many += QStringLiteral("{\"kind\":\"all\"},");
    many += QStringLiteral("{\"kind\":\"all\"}]");
    EXPECT_EQ(int(ParseWorkspace(many).size()), kMaxWorkspaceWindows);
}

class CWorkspaceTest : public COverviewFixture {
protected:
    void Restart()
    {
        m_pFrame->close();
        m_pFrame.reset();
        RunDeferredDeletes();
        m_portWindowSlots.clear();
        m_pFrame = std::make_unique<CMainFrame>(m_prompter, m_templates, m_hooks);
        ASSERT_TRUE(m_pFrame->Create());
        m_pFrame->show();
        DrainEvents();
    }
};

TEST_F(CWorkspaceTest, TheWindowsOfTheLastSessionComeBackAsTheyWere)
{
    CTestPeer press, drill;
    const quint16 wPort = Link().GetListenResult().wPort;
    ASSERT_TRUE(press.Connect(wPort));
    press.Send(MakeDeviceInfoFrame(1, "Press", "Line", 4));
    ASSERT_TRUE(WaitUntil([&] { return DeviceNames(Tree(), QStringLiteral("Line")).size() == 1; }));
    CTavimoorNMSView* pView = OpenOverview(QStringLiteral("Line"));
    ASSERT_NE(pView, nullptr);
    pView->SetColumnWidth(1, 222);
    pView->Header()->setSortIndicator(0, Qt::DescendingOrder);
    pView->FilterBox()->setText(QStringLiteral("pr"));
    pView->StateBox()->setCurrentIndex(1);
    pView->GetParentFrame()->setGeometry(20, 10, 300, 200);
    Frame().OpenDeviceEvents();
    Frame()
        .DeviceEventsWindow()
        ->findChild<QLineEdit*>(QStringLiteral("eventFilter"))
        ->setText(QStringLiteral("press"));
    Frame().DeviceEventsWindow()->findChild<QComboBox*>(QStringLiteral("eventRange"))->setCurrentIndex(3);

    WriteSettingNumber(Setting::RestoreWorkspace, kRestoreAsk);
    m_prompter.AnswerYesNo(true);
    Restart();
    EXPECT_EQ(m_prompter.TakeQuestions(), QStringList{QStringLiteral("Open the 2 windows of the last session again?")});
    // The event window opens at once; the group waits for its devices.
    ASSERT_NE(Frame().DeviceEventsWindow(), nullptr);
    EXPECT_TRUE(Frame().DeviceEventsWindow()->isVisible());
    EXPECT_EQ(Frame().DeviceEventsWindow()->findChild<QLineEdit*>(QStringLiteral("eventFilter"))->text(),
              QStringLiteral("press"));
    EXPECT_EQ(Frame().DeviceEventsWindow()->findChild<QComboBox*>(QStringLiteral("eventRange"))->currentText(),
              QStringLiteral("Last 7 days"));
    EXPECT_EQ(Frame().Workspace().PendingCount(), 1);
    EXPECT_EQ(OverviewOf("Line"), nullptr);

    ASSERT_TRUE(drill.Connect(Link().GetListenResult().wPort));
    drill.Send(MakeDeviceInfoFrame(1, "Press", "Line", 4));
    ASSERT_TRUE(WaitUntil([&] { return OverviewOf("Line") != nullptr; }));
    CTavimoorNMSView* pBack = OverviewOf("Line");
    EXPECT_EQ(pBack->ColumnWidth(1), 222);
    EXPECT_EQ(pBack->Header()->sortIndicatorSection(), 0);
    EXPECT_EQ(pBack->Header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(pBack->FilterBox()->text(), QStringLiteral("pr"));
    EXPECT_EQ(pBack->StateBox()->currentIndex(), 1);
    EXPECT_EQ(pBack->GetParentFrame()->geometry(), QRect(20, 10, 300, 200));
    EXPECT_EQ(Frame().Workspace().PendingCount(), 0);

    // "never": the windows stay closed and nothing is asked.
    WriteSettingNumber(Setting::RestoreWorkspace, kRestoreNever);
    Restart();
    EXPECT_EQ(m_prompter.TakeQuestions(), QStringList());
    EXPECT_EQ(Frame().Workspace().PendingCount(), 0);
}

// The device events of a run are kept in the device store and come back
// at the next start; a device lost in the last run is known as returning.
TEST_F(CWorkspaceTest, TheDeviceEventsOfTheLastRunComeBack)
{
    {
        CTestPeer press;
        ASSERT_TRUE(press.Connect(Link().GetListenResult().wPort));
        press.Send(MakeDeviceInfoFrame(1, "Press", "Line", 4));
        ASSERT_TRUE(WaitUntil([&] { return Frame().Fleet().History().Count() == 1; }));
        press.Close();
        ASSERT_TRUE(WaitUntil([&] { return Frame().Fleet().History().Count() == 2; }));
    }
    Restart();
    const CDeviceEventHistory& history = Frame().Fleet().History();
    ASSERT_EQ(history.Count(), 2);
    // How long they are kept is chosen where they are listed.
    Frame().OpenDeviceEvents();
    auto* pKeep = Frame().DeviceEventsWindow()->findChild<QSpinBox*>(QStringLiteral("eventRetention"));
    ASSERT_NE(pKeep, nullptr);
    EXPECT_EQ(pKeep->value(), int(ReadEventRetentionDays()));
    pKeep->setValue(7);
    EXPECT_EQ(ReadEventRetentionDays(), 7u);
    EXPECT_EQ(history.Text(0, kEventColumnEvent), QStringLiteral("Lost"));
    EXPECT_EQ(history.Text(1, kEventColumnEvent), QStringLiteral("Connected"));
    EXPECT_EQ(history.Text(0, kEventColumnDevice), QStringLiteral("Press"));

    CTestPeer back;
    ASSERT_TRUE(back.Connect(Link().GetListenResult().wPort));
    back.Send(MakeDeviceInfoFrame(1, "Press", "Line", 4));
    ASSERT_TRUE(WaitUntil([&] { return history.Count() == 3; }));
    EXPECT_EQ(history.Text(0, kEventColumnEvent), QStringLiteral("Returned"));
    EXPECT_TRUE(history.Text(0, kEventColumnDetails).contains(QStringLiteral("after ")))
        << history.Text(0, kEventColumnDetails).toStdString();
}

} // namespace
