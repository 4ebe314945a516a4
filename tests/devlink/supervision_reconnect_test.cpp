// SPDX-License-Identifier: GPL-3.0-or-later
// A device that comes back over a new connection is recognised by its MAC:
// its windows follow it to the new slot and the old slot is freed.

#include "supervision_fixture.h"

#include "settings/settings_keys.h"
#include "support/event_wait.h"
#include "support/slot_state_seed.h"

#include <algorithm>
#include <cstring>

namespace {

const QByteArray kMonitorStartAll = QByteArray::fromHex("5303ff45");

} // namespace

TEST_F(CSupervisionTest, ReconnectedDeviceTakesItsWindowsToTheNewSlot)
{
    struct Case {
        int nAuto; // "Auto Sendaric" and "Auto DataScope"
        bool bLogging;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}, Case{1, false}}) {
        SCOPED_TRACE(testing::Message() << "auto " << c.nAuto << ", logging " << c.bLogging);
        // With "Auto Delete" off, the lost device keeps slot 0 and its identity, which is what the
        // merge later finds by MAC.
        WriteSettingNumber(Setting::AutoDelete, 0);
        WriteSettingNumber(Setting::AutoSendaric, std::uint32_t(c.nAuto));
        WriteSettingNumber(Setting::AutoDataScope, std::uint32_t(c.nAuto));
        m_port.m_bLogging = c.bLogging;
        m_scope.m_records.clear();

        auto before = ConnectDevice(0);
        Identify(*before);
        OpenWindows(0);
        // The handle is only compared with null later, so the address of any fixture member will
        // do.
        const TreeItemHandle node = &m_tree;
        m_pLink->SetTreeItem(0, node);
        before->Close();
        // The scope record is the last call of the loss handling. Waiting for it keeps those calls
        // out of the list compared after the merge; the size test also guards back() against an
        // empty log.
        ASSERT_TRUE(
            WaitUntil([&] { return m_log.Calls().size() >= 2 && m_log.Calls().back() == "scope.AppendRecord(0,44)"; }));
        m_log.Take();
        m_port.m_baLogText.clear();

        auto after = ConnectDevice(1);
        // What an earlier occupant of slot 1 left in its status memory.
        CSlotStateSeed::FillPortStatus(Slot(1), 2);
        // The identity sets off the merge, so the old status has to be in place before it for the
        // 0xFF check below to prove a reset.
        Identify(*after);

        // The old node goes first, then the port window is pointed at slot 1 before it refills,
        // and the new node comes last. The log and scope calls fall between them, depending on the
        // case.
        Calls expected{"tree.DeleteDeviceNode(0)", "port.SetDevice(1)", "port.RefillPorts"};
        if (c.bLogging)
            expected.insert(expected.end(), {"port.AppendLogText", "port.WriteLogConfig"});
        expected.push_back("scope.SetDevice(1)");
        if (c.nAuto)
            expected.push_back("scope.Start");
        expected.push_back("tree.AddDevice(1)");
        EXPECT_EQ(m_log.Take(), expected);
        EXPECT_EQ(m_port.m_baLogText,
                  c.bLogging ? QByteArray("03/12/25\t14:30:00\tConnection Recovered!\r\n\r\n") : QByteArray());
        if (c.nAuto)
            EXPECT_TRUE(after->WaitForBytes(4));
        else
            DrainEvents();
        // The command must reach the new connection, once and with nothing else: 0x53, command 3,
        // argument 0xFF, end byte 0x45. Without the auto settings nothing may be sent, so the
        // branch above drains events instead of waiting for bytes.
        EXPECT_EQ(Received(*after).toHex(' '), c.nAuto ? kMonitorStartAll.toHex(' ') : QByteArray());

        // The moved window learns every port's status afresh.
        for (int k = 0; k < kMaxPorts; ++k)
            EXPECT_EQ(Slot(1).PortDemonStatus(k), 0xFF) << k;
        EXPECT_EQ(m_port.m_nSlot, 1);
        EXPECT_EQ(m_scope.m_nSlot, 1);
        EXPECT_EQ(Slot(1).PortDoc(), &m_portDoc);
        EXPECT_EQ(Slot(1).PortFormView(), &m_port);
        EXPECT_EQ(Slot(1).ScopeDoc(), &m_scopeDoc);
        EXPECT_EQ(Slot(1).ScopeView(), &m_scope);
        EXPECT_EQ(Slot(1).OverviewDoc(), &m_overviewDoc);
        EXPECT_EQ(Slot(1).OverviewView(), &m_overview);

        const CDeviceSocket& old = Slot(0);
        EXPECT_FALSE(old.IsInUse());
        EXPECT_EQ(old.TreeItem(), nullptr);
        EXPECT_EQ(old.PortDoc(), nullptr);
        EXPECT_EQ(old.PortFormView(), nullptr);
        EXPECT_EQ(old.ScopeDoc(), nullptr);
        EXPECT_EQ(old.ScopeView(), nullptr);
        EXPECT_EQ(old.OverviewDoc(), nullptr);
        EXPECT_EQ(old.OverviewView(), nullptr);
        const DeviceInfo zero{};
        EXPECT_EQ(std::memcmp(&old.Info(), &zero, sizeof zero), 0);

        // The next device takes the freed slot.
        auto next = ConnectDevice(0);
        // Both slots are freed so that the next case connects to slots 0 and 1 again, and the log
        // is emptied of whatever the release caused.
        m_pLink->ReleaseSlot(0);
        m_pLink->ReleaseSlot(1);
        m_log.Take();
    }
}

TEST_F(CSupervisionTest, DeviceWithoutWindowsGetsOnlyItsTreeNodeReplaced)
{
    auto before = ConnectDevice(0);
    Identify(*before);
    before->Close();
    ASSERT_TRUE(WaitUntil([&] { return m_log.Calls().size() == 2; }));
    m_log.Take();

    auto after = ConnectDevice(1);
    Identify(*after);
    EXPECT_EQ(m_log.Take(), (Calls{"tree.DeleteDeviceNode(0)", "tree.AddDevice(1)"}));
    EXPECT_FALSE(Slot(0).IsInUse());
    DrainEvents();
    EXPECT_TRUE(Received(*after).isEmpty()) << "no monitoring without a port window";
}

TEST_F(CSupervisionTest, SecondDeviceWithTheSameMacClosesTheFirst)
{
    auto first = ConnectDevice(0);
    auto second = ConnectDevice(1);
    auto other = ConnectDevice(2);
    // The second argument ends the MAC. Two peers share 9, while the peer with 3 shows that an
    // unrelated connection is left alone.
    Identify(*first, 9);
    Identify(*other, 3);
    m_log.Take();

    Identify(*second, 9);
    EXPECT_TRUE(first->WaitForClose()) << "the first connection is closed";
    EXPECT_EQ(m_log.Take(), (Calls{"tree.DeleteDeviceNode(0)", "tree.AddDevice(1)"}));
    EXPECT_FALSE(Slot(0).IsInUse());
    EXPECT_EQ(Slot(0).IsConnected(), 0);
    EXPECT_TRUE(second->IsConnected());
    EXPECT_TRUE(other->IsConnected());
    EXPECT_EQ(Slot(1).IsConnected(), 1);
    EXPECT_EQ(m_pLink->UsedSlotCount(), 2);
    // The closing is the merge's own: no lost-connection handling follows.
    DrainEvents();
    EXPECT_TRUE(m_log.Calls().empty());
}

TEST_F(CSupervisionTest, RepeatedDeviceInfoOfOneConnectionMergesNothing)
{
    auto device = ConnectDevice(0);
    // The second identity matches the MAC already held by this very slot. The merge must not take
    // the slot for its own predecessor, or it would free the live connection; the node is merely
    // added again.
    Identify(*device);
    Identify(*device);
    EXPECT_EQ(m_log.Take(), (Calls{"tree.AddDevice(0)", "tree.AddDevice(0)"}));
    EXPECT_TRUE(Slot(0).IsInUse());
    EXPECT_TRUE(device->IsConnected());
}

TEST_F(CSupervisionTest, TwoDevicesWithOneMacIdentifyingAtOnceLeaveOneConnected)
{
    auto first = ConnectDevice(0);
    auto second = ConnectDevice(1);
    first->Send(MakeDeviceInfoFrame(9, "Dev", "Lab", 4));
    second->Send(MakeDeviceInfoFrame(9, "Dev", "Lab", 4));
    ASSERT_TRUE(WaitUntil([&] { return !first->IsConnected() || !second->IsConnected(); }));
    DrainEvents();

    EXPECT_EQ(m_pLink->UsedSlotCount(), 1);
    // Both identities are under way at once, so either slot may win. The checks below follow the
    // winner instead of assuming one.
    const int survivor = Slot(0).IsInUse() ? 0 : 1;
    EXPECT_EQ(Slot(survivor).IsConnected(), 1);
    EXPECT_NE(first->IsConnected(), second->IsConnected());
    EXPECT_EQ(m_log.Calls().back(), "tree.AddDevice(" + std::to_string(survivor) + ")");
}
