// SPDX-License-Identifier: GPL-3.0-or-later
// A lost connection, with "Auto Delete" on (the device and its windows go)
// and off (the device stays, shown as disconnected).

#include "supervision_fixture.h"

#include "devlink/device_text.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"
#include "support/slot_state_seed.h"

#include <algorithm>

namespace {

// Checks what losing a device does to its slot and windows, by comparing the ordered call log that
// the recording windows share with an exact expected list. Each test connects and identifies a
// device, empties the log of setup calls, ends the connection by a peer close or by silence, and
// waits for the slot or the log to change before comparing. The auto-delete setting decides
// whether the slot is freed or kept with its data.
const QByteArray kClosedText = "Connection Closed(Thu Dec 25 14:30:00 2003\n)";

} // namespace

TEST_F(CSupervisionTest, AutoDeleteRemovesTheDeviceAndClosesItsWindowsInOrder)
{
    WriteSettingNumber(Setting::AutoDelete, 1);
    struct Case {
        const char* szWhat;
        bool bOtherItem;
        bool bPeerCloses;
    };
    const Case cases[] = {
        {"last item, peer close", false, true},
        {"other items stay, peer close", true, true},
        {"last item, silence", false, false},
    };
    // The cases share one link, so each must leave slot 0 free or the next ConnectDevice(0) fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWhat);
        m_overview.m_items = {{"00-90-e8-00-00-01", 0}, {kMacText, 0}};
        // Without the other device's row the list holds one entry, so deleting it empties the
        // overview and its document closes too.
        if (!c.bOtherItem)
            m_overview.m_items.erase(m_overview.m_items.begin());
        auto peer = ConnectDevice(0);
        Identify(*peer);
        OpenWindows(0);
        m_log.Take();

        if (c.bPeerCloses) {
            peer->Close();
        } else {
            // One tick past the 20000 in m_timings since the last receive, so the link itself
            // closes the connection.
            m_dwNow += 20001;
            EXPECT_TRUE(peer->WaitForClose());
        }
        ASSERT_TRUE(WaitForSlotFree(0));

        Calls expected{"tree.RemoveDevice(0)", std::string("overview.DeleteFirstItemWithMac(") + kMacText + ")"};
        if (!c.bOtherItem)
            expected.push_back("overviewDoc.Close");
        expected.insert(expected.end(), {"scopeDoc.Close", "portDoc.Close"});
        EXPECT_EQ(m_log.Take(), expected);
        EXPECT_EQ(m_overview.m_items.size(), c.bOtherItem ? 1u : 0u);
        EXPECT_EQ(Slot(0).IsConnected(), 0);
        EXPECT_EQ(Slot(0).LastRecvTick(), 0u);
        EXPECT_EQ(Slot(0).ScopeDoc(), nullptr);
        EXPECT_EQ(Slot(0).PortDoc(), nullptr);
        EXPECT_FALSE(Slot(0).IsOpen());
        // The freed slot is bound to no window, even an overview that
        // stays open because it lists other devices.
        EXPECT_EQ(Slot(0).OverviewDoc(), nullptr);
        EXPECT_EQ(Slot(0).OverviewView(), nullptr);
    }
}

TEST_F(CSupervisionTest, AutoDeleteWithoutWindowsOnlyLeavesTheTree)
{
    WriteSettingNumber(Setting::AutoDelete, 1);
    auto peer = ConnectDevice(0);
    Identify(*peer);
    m_log.Take();
    peer->Close();
    ASSERT_TRUE(WaitForSlotFree(0));
    EXPECT_EQ(m_log.Take(), (Calls{"tree.RemoveDevice(0)"}));
}

TEST_F(CSupervisionTest, WithoutAutoDeleteTheDeviceStaysShownAsDisconnected)
{
    WriteSettingNumber(Setting::AutoDelete, 0);
    // Two rows carry the lost device's MAC, around one of another device: both must turn to image
    // 1 and the middle one stay at 0.
    m_overview.m_items = {{kMacText, 0}, {"00-90-e8-00-00-01", 0}, {kMacText, 0}};
    auto peer = ConnectDevice(0);
    Identify(*peer);
    OpenWindows(0);
    m_port.m_bLogging = true;
    // Seeds a status other than 0xFF, so the later check proves that the loss overwrote every
    // port.
    CSlotStateSeed::FillPortStatus(Slot(0), 2);
    m_log.Take();

    peer->Close();
    ASSERT_TRUE(WaitForDisconnected(0));
    // A disconnected slot does not yet show that the windows were told, so wait for the first
    // logged call and then drain the rest.
    ASSERT_TRUE(WaitUntil([&] { return !m_log.Calls().empty(); }));
    DrainEvents();

    EXPECT_EQ(m_log.Take(),
              (Calls{"tree.MarkDisconnected(0)", std::string("overview.SetImageForMac(") + kMacText + ",1)",
                     "port.SetAllPortImages(0)", "port.AppendLogText", "scope.Stop", "scope.AppendRecord(1,44)",
                     "scope.AppendRecord(0,44)"}));
    EXPECT_EQ(m_overview.m_items[0].nImage, 1);
    EXPECT_EQ(m_overview.m_items[1].nImage, 0);
    EXPECT_EQ(m_overview.m_items[2].nImage, 1);
    for (int k = 0; k < kMaxPorts; ++k)
        EXPECT_EQ(Slot(0).PortDemonStatus(k), 0xFF) << k;
    EXPECT_EQ(m_port.m_baLogText, "\r\n\r\n03/12/25\t14:30:00\tConnection Closed. All Demons were Terminated!\r\n");

    ASSERT_EQ(m_scope.m_records.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const CRecordingScope::Record& record = m_scope.m_records[std::size_t(k)];
        EXPECT_EQ(record.direction, k == 0 ? 1 : 0);
        EXPECT_EQ(record.speedCode, 0);
        EXPECT_EQ(record.timeStamp, 0u);
        EXPECT_EQ(record.nDataLength, 44);
        EXPECT_EQ(record.data, kClosedText);
    }
    // 18 characters up to the opening bracket, 24 of date and time, the line feed and the closing
    // bracket make the 44 in the expected records.
    EXPECT_EQ(kClosedText.size(), 44);

    // The slot stays in use, disconnected, with its identity and windows.
    EXPECT_TRUE(Slot(0).IsInUse());
    EXPECT_EQ(Slot(0).IsConnected(), 0);
    EXPECT_EQ(MacText(Slot(0).Info()), kMacText);
    EXPECT_EQ(Slot(0).PortDoc(), &m_portDoc);
    EXPECT_EQ(Slot(0).ScopeView(), &m_scope);
    EXPECT_EQ(Slot(0).OverviewView(), &m_overview);
}

TEST_F(CSupervisionTest, WithoutAutoDeleteAPortWindowNotLoggingGetsNoLogLine)
{
    auto peer = ConnectDevice(0);
    Identify(*peer);
    // Only the port window is attached, and logging is not turned on, so the loss resets its
    // images and leaves log text, scope and overview untouched.
    m_pLink->AttachPortWindow(0, &m_portDoc, &m_port);
    m_log.Take();
    peer->Close();
    ASSERT_TRUE(WaitForDisconnected(0));
    ASSERT_TRUE(WaitUntil([&] { return !m_log.Calls().empty(); }));
    DrainEvents();
    EXPECT_EQ(m_log.Take(), (Calls{"tree.MarkDisconnected(0)", "port.SetAllPortImages(0)"}));
    EXPECT_TRUE(m_port.m_baLogText.isEmpty());
}

TEST_F(CSupervisionTest, AutoDeleteIsReadAtEachLoss)
{
    auto first = ConnectDevice(0);
    Identify(*first, 1);
    auto second = ConnectDevice(1);
    Identify(*second, 2);
    m_log.Take();

    WriteSettingNumber(Setting::AutoDelete, 0);
    first->Close();
    // The setting must not change until the first loss has been logged; otherwise that loss could
    // be handled with the new value and remove slot 0.
    ASSERT_TRUE(WaitUntil([&] { return m_log.Calls().size() == 1; }));
    WriteSettingNumber(Setting::AutoDelete, 1);
    second->Close();
    ASSERT_TRUE(WaitForSlotFree(1));
    EXPECT_EQ(m_log.Take(), (Calls{"tree.MarkDisconnected(0)", "tree.RemoveDevice(1)"}));
    EXPECT_TRUE(Slot(0).IsInUse());
}
