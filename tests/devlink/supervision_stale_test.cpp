// SPDX-License-Identifier: GPL-3.0-or-later
// Messages and records left over from an earlier connection of a slot: they
// never act on the connection that holds the slot now.

#include "supervision_fixture.h"

#include "devlink/window_messages.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"

#include <functional>
#include <utility>

TEST_F(CSupervisionTest, ClosedReportForAnEarlierConnectionIsIgnored)
{
    WriteSettingNumber(Setting::AutoDelete, 1);
    auto old = ConnectDevice(0);
    Identify(*old);
    const std::uint32_t oldConnection = Slot(0).Connection();
    old->Close();
    ASSERT_TRUE(WaitForSlotFree(0));

    auto fresh = ConnectDevice(0);
    Identify(*fresh);
    m_log.Take();
    m_pLink->PostMessage(WM_DEVICE_CLOSED, 0, int(oldConnection));
    DrainEvents();
    EXPECT_TRUE(m_log.Calls().empty());
    EXPECT_TRUE(Slot(0).IsInUse());
    EXPECT_EQ(Slot(0).IsConnected(), 1);
    EXPECT_TRUE(fresh->IsConnected());

    // A report for the current connection is acted on.
    m_pLink->PostMessage(WM_DEVICE_CLOSED, 0, int(Slot(0).Connection()));
    ASSERT_TRUE(WaitForSlotFree(0));
    EXPECT_EQ(m_log.Take(), (Calls{"tree.RemoveDevice(0)"}));
}

TEST_F(CSupervisionTest, IdentityReportForAnEarlierConnectionIsIgnored)
{
    WriteSettingNumber(Setting::AutoDelete, 1);
    auto old = ConnectDevice(0);
    Identify(*old);
    const std::uint32_t oldConnection = Slot(0).Connection();
    old->Close();
    ASSERT_TRUE(WaitForSlotFree(0));
    m_log.Take();

    // Posted for the earlier connection, handled once the slot is free, and
    // once the slot holds another connection: no tree node for either.
    m_pLink->PostMessage(WM_DEVICE_INFO, 0, int(oldConnection));
    DrainEvents();
    auto fresh = ConnectDevice(0);
    m_pLink->PostMessage(WM_DEVICE_INFO, 0, int(oldConnection));
    DrainEvents();
    EXPECT_TRUE(m_log.Calls().empty());
}

TEST_F(CSupervisionTest, DeviceThatClosesRightAfterItsIdentityLeavesNoNode)
{
    WriteSettingNumber(Setting::AutoDelete, 1);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        auto device = ConnectDevice(0);
        device->Send(MakeDeviceInfoFrame(kMacTail, "Dev", "Lab", 4));
        device->Close();
        ASSERT_TRUE(
            WaitUntil([&] { return !m_log.Calls().empty() && m_log.Calls().back() == "tree.RemoveDevice(0)"; }));
        DrainEvents();
        // Whichever the link learns first, the tree ends without the device.
        const Calls calls = m_log.Take();
        EXPECT_EQ(calls.back(), "tree.RemoveDevice(0)");
        EXPECT_FALSE(Slot(0).IsInUse());
    }
}

TEST_F(CSupervisionTest, IdentityHandledAfterTheLossKeepsTheNodeDisconnected)
{
    WriteSettingNumber(Setting::AutoDelete, 0);
    auto device = ConnectDevice(0);
    Identify(*device);
    device->Close();
    ASSERT_TRUE(WaitUntil([&] { return m_log.Calls().size() == 2; }));
    m_log.Take();

    // The identity of the same connection, handled after its loss.
    m_pLink->PostMessage(WM_DEVICE_INFO, 0, int(Slot(0).Connection()));
    ASSERT_TRUE(WaitUntil([&] { return m_log.Calls().size() == 2; }));
    EXPECT_EQ(m_log.Take(), (Calls{"tree.AddDevice(0)", "tree.MarkDisconnected(0)"}));
}

TEST_F(CSupervisionTest, IdentityOfAnEarlierOccupantIsNotTakenForTheNewConnection)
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
    EXPECT_EQ(Slot(0).IsConnected(), 1);
}

TEST_F(CSupervisionTest, ConnectionLostBeforeItsIdentityFreesItsSlot)
{
    for (int nAutoDelete : {0, 1}) {
        SCOPED_TRACE(nAutoDelete);
        WriteSettingNumber(Setting::AutoDelete, std::uint32_t(nAutoDelete));
        auto device = ConnectDevice(0);
        Deliver(*device, BuildActivePortsFrame(1));
        device->Close();
        ASSERT_TRUE(WaitForSlotFree(0)) << "a connection that never identified holds no device";
        DrainEvents();
        EXPECT_TRUE(m_log.Take().empty()) << "there is no device to show as lost";
    }
}

TEST_F(CSupervisionTest, ReceiveAtTickZeroIsStillSupervised)
{
    auto device = ConnectDevice(0);
    Identify(*device); // an unidentified connection would meet the identify limit first
    m_dwNow = 5;
    // The next read of the tick gives 0; the supervision may take it first,
    // so the receive is repeated until it got the 0.
    bool bZeroNext = false;
    m_tick = [&] { return std::exchange(bZeroNext, false) ? 0u : m_dwNow; };
    for (int attempt = 0; attempt < 20 && Slot(0).LastRecvTick() != 1; ++attempt) {
        bZeroNext = true;
        Deliver(*device, BuildActivePortsFrame(std::int8_t(attempt)));
    }
    ASSERT_EQ(Slot(0).LastRecvTick(), 1u) << "a receive at tick 0 still counts as a receive";

    m_dwNow = 1 + 20000;
    RunSupervisionRounds();
    EXPECT_TRUE(device->IsConnected());
    m_dwNow = 1 + 20001;
    EXPECT_TRUE(device->WaitForClose());
    m_tick = [this] { return m_dwNow; };
}

namespace {

// A port window whose status update runs a nested message loop, as a
// message box shown from it would.
class CNestedLoopPort final : public IPortSink {
public:
    std::function<void()> m_onStatus;
    PortMask UpdatePortStatuses(std::span<const PortReport>) override
    {
        if (auto nested = std::exchange(m_onStatus, nullptr))
            nested();
        return ~PortMask(0);
    }
    void SetDevice(DeviceKey) override {}
    void RefillPorts() override {}
    void SetAllPortImages(int) override {}
    bool IsLogging() const override { return false; }
    void AppendLogText(const QByteArray&) override {}
    void WriteLogConfig() override {}
    void OnDeviceGone() override {}
};

} // namespace

TEST_F(CSupervisionTest, FramesOfAConnectionLostDuringItsReceiveStayWithIt)
{
    WriteSettingNumber(Setting::AutoDelete, 1);
    auto device = ConnectDevice(0);
    Identify(*device);
    CNestedLoopPort port;
    m_pLink->AttachPortWindow(0, &m_portDoc, &port);

    // In the nested loop the connection's loss is handled and another device
    // takes the slot; the frames behind the status are the lost device's.
    // The new device is read at once, while the lost one's receive is still
    // running, and what it leaves kept is its own.
    std::unique_ptr<CTestPeer> next;
    const Bytes nextIdentity = MakeDeviceInfoFrame(7, "Next", "Lab", 1);
    bool bReadInside = false;
    port.m_onStatus = [&] {
        ASSERT_TRUE(WaitForSlotFree(0));
        next = ConnectDevice(0);
        Identify(*next, 6);
        bReadInside = Slot(0).IsIdentified() && Slot(0).Info().mac[5] == 6;
        Deliver(*next, Bytes(nextIdentity.begin(), nextIdentity.begin() + 10));
    };
    // A status, an identity, and the head of a further frame.
    const Bytes identity = MakeDeviceInfoFrame(5, "Gone", "Lab", 2);
    Bytes burst = BuildPortStatusFrame({1, 2, 100, 200, 0, 0, 0});
    burst.insert(burst.end(), identity.begin(), identity.end());
    burst.insert(burst.end(), identity.begin(), identity.begin() + 10);
    m_log.Take();
    device->Send(burst);
    device->Close();
    ASSERT_TRUE(WaitUntil([&] { return next != nullptr; }));
    DrainEvents();

    EXPECT_TRUE(bReadInside) << "the slot's new connection was held behind the lost one's receive";
    EXPECT_EQ(m_log.Take(), (Calls{"tree.RemoveDevice(0)", "portDoc.Close", "tree.AddDevice(0)"}));
    EXPECT_EQ(Slot(0).Info().mac[5], 6) << "no frame of the lost connection reached the new one";
    EXPECT_EQ(Slot(0).ReceiveKept().m_wCarryLen, 10) << "the new connection's kept bytes stay";
    EXPECT_EQ(Slot(0).PortDemonStatus(0), 0xFF) << "the lost connection's status is not kept for the new one";
    Deliver(*next, Bytes(nextIdentity.begin() + 10, nextIdentity.end()));
    EXPECT_EQ(m_log.Take(), (Calls{"tree.AddDevice(0)"}));
    EXPECT_EQ(Slot(0).Info().mac[5], 7);
}
