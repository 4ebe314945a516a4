// SPDX-License-Identifier: GPL-3.0-or-later
// The main frame's device link, listening state, tray and shutdown.

#include "shell_fixture.h"

#include "settings/settings_keys.h"
#include "support/event_wait.h"
#include "support/test_peer.h"

#include <QTcpServer>

namespace {

using MainFrameLinkTest = CShellFixture;

// Exercises the frame's listening port, its idle text and tray tip, tray clicks and closing. Where
// a test needs a certain port, it stores the setting before MakeFrame and then reads the outcome
// from IdleText or Link().GetListenResult(); one test instead calls Listen on the link of a live
// frame and waits for the text to follow. QTcpServer and CTestPeer sockets play the outside world:
// a port holder and connected devices.
TEST_F(MainFrameLinkTest, ListeningStateShowsInTheStatusBarAndTrayTip)
{
    const quint16 wPort = FreeListenPort();
    WriteSettingNumber(Setting::ListeningPort, wPort);
    MakeFrame();
    const QString expected = QStringLiteral("Listening on port %1").arg(wPort);
    EXPECT_EQ(m_pFrame->IdleText(), expected);
    EXPECT_TRUE(m_pFrame->TrayIcon().Tip().contains(expected));
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty());
}

TEST_F(MainFrameLinkTest, PortChangedThroughTheLinkShowsOnTheNextIdleRefresh)
{
    MakeFrame();
    const quint16 wNewPort = FreeListenPort();
    ASSERT_TRUE(m_pFrame->Link().Listen(wNewPort));
    const QString expected = QStringLiteral("Listening on port %1").arg(wNewPort);
    EXPECT_TRUE(WaitUntil([&] { return m_pFrame->IdleText() == expected; }));
}

TEST_F(MainFrameLinkTest, TakenPortShowsTheReasonWithoutAMessageBox)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    WriteSettingNumber(Setting::ListeningPort, holder.serverPort());
    MakeFrame();
    const QString prefix = QStringLiteral("Not listening on port %1: ").arg(holder.serverPort());
    EXPECT_TRUE(m_pFrame->IdleText().startsWith(prefix)) << m_pFrame->IdleText().toStdString();
    EXPECT_GT(m_pFrame->IdleText().size(), prefix.size());
    EXPECT_TRUE(m_pFrame->TrayIcon().Tip().contains(QStringLiteral("Not listening")));
    EXPECT_TRUE(m_prompter.TakeMessages().isEmpty());
}

TEST_F(MainFrameLinkTest, StoredValueThatIsNoPortIsNotCutDown)
{
    // 65536 + 4000 is 69536, whose low 16 bits are 4000: cut down to a quint16 it would pass as a
    // usable port, so the text must carry the full number.
    for (std::uint32_t nPort : {0u, 65536u + 4000u}) {
        WriteSettingNumber(Setting::ListeningPort, nPort);
        MakeFrame();
        EXPECT_EQ(m_pFrame->IdleText(), QStringLiteral("Not listening: %1 is not a TCP port").arg(nPort));
        EXPECT_FALSE(m_pFrame->Link().GetListenResult().bListening);
        // MakeFrame builds the new frame before it lets go of the old one, so without this reset
        // two frames would overlap.
        m_pFrame.reset();
    }
}

TEST_F(MainFrameLinkTest, ClosingTheFrameClosesItsWindowsThenTheDeviceConnections)
{
    MakeFrame();
    CTestPeer peers[2];
    for (CTestPeer& peer : peers)
        ASSERT_TRUE(peer.Connect(m_pFrame->Link().GetListenResult().wPort));
    // A TCP connect can complete before the frame has accepted it, so the test waits for the
    // second slot to fill before it closes anything.
    ASSERT_TRUE(WaitUntil([&] { return m_pFrame->Link().Slot(1).IsConnected() != 0; }));
    ASSERT_NE(OpenTestDocument(1), nullptr);

    m_pFrame->close();
    // Checked before the reset, which shows that close() itself destroys the view, not the frame's
    // destructor.
    EXPECT_EQ(m_nViewsDestroyed, 1);
    m_pFrame.reset();
    for (CTestPeer& peer : peers)
        EXPECT_TRUE(peer.WaitForClose());
}

TEST_F(MainFrameLinkTest, TrayDoubleClickRestoresAMinimisedFrameAndOtherClicksDoNothing)
{
    MakeFrame();
    m_pFrame->showMinimized();
    ASSERT_TRUE(m_pFrame->isMinimized());
    for (auto reason :
         {QSystemTrayIcon::Context, QSystemTrayIcon::Trigger, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
        m_pFrame->OnTrayNotify(reason);
        EXPECT_TRUE(m_pFrame->isMinimized()) << int(reason);
    }
    m_pFrame->OnTrayNotify(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(m_pFrame->isMinimized());
    EXPECT_TRUE(m_pFrame->isVisible());
}

TEST_F(MainFrameLinkTest, FrameStartsWithoutANotificationArea)
{
    // The offscreen platform has no tray: the frame is made all the same.
    MakeFrame();
    EXPECT_FALSE(m_pFrame->TrayIcon().IsAdded());
    EXPECT_TRUE(m_pFrame->Link().GetListenResult().bListening);
}

} // namespace
