// Messages and records left over from an earlier connection of a slot: they
// never act on the connection that holds the slot now.

#include "supervision_fixture.h"

#include "devlink/window_messages.h"
#include "shell/settings_keys.h"
#include "support/event_wait.h"

#include <utility>

TEST_F(SupervisionTest, ClosedReportForAnEarlierConnectionIsIgnored)
{
    WriteSettingNumber(Setting::AutoDelete, 1);
    auto old = ConnectDevice(0);
    Identify(*old);
    const std::uint32_t oldConnection = Slot(0).m_dwConnection;
    old->Close();
    ASSERT_TRUE(WaitForSlotFree(0));

    auto fresh = ConnectDevice(0);
    Identify(*fresh);
    m_log.Take();
    m_link->PostMessage(WM_DEVICE_CLOSED, 0, int(oldConnection));
    PumpEvents(50);
    EXPECT_TRUE(m_log.Calls().empty());
    EXPECT_TRUE(Slot(0).IsInUse());
    EXPECT_EQ(Slot(0).m_bConnected, 1);
    EXPECT_TRUE(fresh->IsConnected());

    // A report for the current connection is acted on.
    m_link->PostMessage(WM_DEVICE_CLOSED, 0, int(Slot(0).m_dwConnection));
    ASSERT_TRUE(WaitForSlotFree(0));
    EXPECT_EQ(m_log.Take(), (Calls{"tree.RemoveDevice(0)"}));
}

TEST_F(SupervisionTest, IdentityReportForAnEarlierConnectionIsIgnored)
{
    WriteSettingNumber(Setting::AutoDelete, 1);
    auto old = ConnectDevice(0);
    Identify(*old);
    const std::uint32_t oldConnection = Slot(0).m_dwConnection;
    old->Close();
    ASSERT_TRUE(WaitForSlotFree(0));
    m_log.Take();

    // Posted for the earlier connection, handled once the slot is free, and
    // once the slot holds another connection: no tree node for either.
    m_link->PostMessage(WM_DEVICE_INFO, 0, int(oldConnection));
    PumpEvents(50);
    auto fresh = ConnectDevice(0);
    m_link->PostMessage(WM_DEVICE_INFO, 0, int(oldConnection));
    PumpEvents(50);
    EXPECT_TRUE(m_log.Calls().empty());
}

TEST_F(SupervisionTest, DeviceThatClosesRightAfterItsIdentityLeavesNoNode)
{
    WriteSettingNumber(Setting::AutoDelete, 1);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        auto device = ConnectDevice(0);
        device->Send(MakeDeviceInfoFrame(kMacTail, "Dev", "Lab", 4));
        device->Close();
        ASSERT_TRUE(WaitUntil([&] { return !m_log.Calls().empty() && m_log.Calls().back() == "tree.RemoveDevice(0)"; }));
        PumpEvents(50);
        // Whichever the link learns first, the tree ends without the device.
        const Calls calls = m_log.Take();
        EXPECT_EQ(calls.back(), "tree.RemoveDevice(0)");
        EXPECT_FALSE(Slot(0).IsInUse());
    }
}

TEST_F(SupervisionTest, IdentityHandledAfterTheLossKeepsTheNodeDisconnected)
{
    WriteSettingNumber(Setting::AutoDelete, 0);
    auto device = ConnectDevice(0);
    Identify(*device);
    device->Close();
    ASSERT_TRUE(WaitUntil([&] { return m_log.Calls().size() == 2; }));
    m_log.Take();

    // The identity of the same connection, handled after its loss.
    m_link->PostMessage(WM_DEVICE_INFO, 0, int(Slot(0).m_dwConnection));
    ASSERT_TRUE(WaitUntil([&] { return m_log.Calls().size() == 2; }));
    EXPECT_EQ(m_log.Take(), (Calls{"tree.AddDevice(0)", "tree.MarkDisconnected(0)"}));
}

TEST_F(SupervisionTest, IdentityOfAnEarlierOccupantIsNotTakenForTheNewConnection)
{
    WriteSettingNumber(Setting::AutoDelete, 1);
    auto device = ConnectDevice(0);
    Identify(*device);
    device->Close();
    ASSERT_TRUE(WaitForSlotFree(0));

    // Another device takes slot 0 and has not identified itself yet when the
    // first device comes back in slot 1.
    auto stranger = ConnectDevice(0);
    auto back = ConnectDevice(1);
    m_log.Take();
    Identify(*back);
    EXPECT_EQ(m_log.Take(), (Calls{"tree.AddDevice(1)"}));
    EXPECT_TRUE(Slot(0).IsInUse());
    EXPECT_TRUE(stranger->IsConnected());
    EXPECT_EQ(Slot(0).m_bConnected, 1);
}

TEST_F(SupervisionTest, ConnectionLostBeforeItsIdentityFreesItsSlot)
{
    for (int nAutoDelete : {0, 1}) {
        SCOPED_TRACE(nAutoDelete);
        WriteSettingNumber(Setting::AutoDelete, std::uint32_t(nAutoDelete));
        auto device = ConnectDevice(0);
        Deliver(*device, BuildActivePortsFrame(1));
        device->Close();
        ASSERT_TRUE(WaitForSlotFree(0)) << "a connection that never identified holds no device";
        PumpEvents(20);
        EXPECT_TRUE(m_log.Take().empty()) << "there is no device to show as lost";
    }
}

TEST_F(SupervisionTest, ReceiveAtTickZeroIsStillSupervised)
{
    auto device = ConnectDevice(0);
    m_dwNow = 5;
    // The next read of the tick gives 0; the supervision may take it first,
    // so the receive is repeated until it got the 0.
    bool bZeroNext = false;
    m_tick = [&] { return std::exchange(bZeroNext, false) ? 0u : m_dwNow; };
    for (int attempt = 0; attempt < 20 && Slot(0).m_dwLastRecv != 1; ++attempt) {
        bZeroNext = true;
        Deliver(*device, BuildActivePortsFrame(std::int8_t(attempt)));
    }
    ASSERT_EQ(Slot(0).m_dwLastRecv, 1u) << "a receive at tick 0 still counts as a receive";

    m_dwNow = 1 + 20000;
    RunSupervisionRounds();
    EXPECT_TRUE(device->IsConnected());
    m_dwNow = 1 + 20001;
    EXPECT_TRUE(device->WaitForClose());
    m_tick = [this] { return m_dwNow; };
}
