// SPDX-License-Identifier: GPL-3.0-or-later
// What the link tells its observers about each device: arrival, changes of
// group and address, loss and return, and a MAC that arrives on a second
// connection, with the peer addresses of both connections.

#include "supervision_fixture.h"

#include "devlink/device_frames.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"

#include <cstring>

namespace {

class DeviceEventsTest : public SupervisionTest {
protected:
    void SetUp() override
    {
        SupervisionTest::SetUp();
        WriteSettingNumber(Setting::AutoDelete, 0);
        QObject::connect(m_link.get(), &CDeviceLink::DeviceEventOccurred,
                         [this](const DeviceEvent& event) { m_events.push_back(event); });
    }
    std::vector<DeviceEventKind> TakeKinds()
    {
        std::vector<DeviceEventKind> kinds;
        for (const DeviceEvent& event : m_events)
            kinds.push_back(event.kind);
        m_last = m_events.empty() ? DeviceEvent{} : m_events.back();
        m_events.clear();
        return kinds;
    }
    static Bytes InfoFrame(const char* group, std::uint8_t lastIpByte)
    {
        DeviceInfo info = MakeDeviceInfo(kMacTail, "Dev", group, 0);
        info.ip[3] = lastIpByte;
        return BuildDeviceInfoFrame(info, nullptr, 0);
    }
    std::vector<DeviceEvent> m_events;
    DeviceEvent m_last;
};

using Kinds = std::vector<DeviceEventKind>;

TEST_F(DeviceEventsTest, ArrivalChangesLossAndReturnAreToldOnce)
{
    auto peer = ConnectDevice(0);
    EXPECT_EQ(TakeKinds(), Kinds{}); // nothing is known before the device names itself
    Deliver(*peer, InfoFrame("Lab", 7));
    EXPECT_EQ(TakeKinds(), Kinds{DeviceEventKind::Connected});
    EXPECT_EQ(m_last.mac, QByteArray(kMacText));
    EXPECT_EQ(m_last.name, QByteArray("Dev"));
    EXPECT_EQ(m_last.group, QByteArray("Lab"));
    EXPECT_EQ(m_last.ip, QByteArray("10.0.0.7"));
    EXPECT_EQ(m_last.time, Now());
    EXPECT_TRUE(m_last.peer.startsWith(QStringLiteral("127.0.0.1:"))) << m_last.peer.toStdString();

    struct Step {
        const char* group;
        std::uint8_t lastIpByte;
        Kinds expected;
        const char* previous;
    };
    const Step steps[] = {
        {"Lab", 7, {DeviceEventKind::Updated}, ""},
        {"Hall", 7, {DeviceEventKind::GroupChanged}, "Lab"},
        {"Hall", 9, {DeviceEventKind::AddressChanged}, "10.0.0.7"},
        {"Yard", 10, {DeviceEventKind::GroupChanged, DeviceEventKind::AddressChanged}, "10.0.0.9"},
    };
    for (const Step& step : steps) {
        Deliver(*peer, InfoFrame(step.group, step.lastIpByte));
        EXPECT_EQ(TakeKinds(), step.expected) << step.group;
        EXPECT_EQ(m_last.previous, QByteArray(step.previous)) << step.group;
    }

    peer->Close();
    ASSERT_TRUE(WaitUntil([&] { return !m_events.empty(); }));
    EXPECT_EQ(TakeKinds(), Kinds{DeviceEventKind::Lost});
    EXPECT_EQ(m_last.group, QByteArray("Yard"));

    auto back = ConnectDevice(1);
    Deliver(*back, InfoFrame("Yard", 10));
    EXPECT_EQ(TakeKinds(), Kinds{DeviceEventKind::Returned});
    EXPECT_EQ(m_last.nSlot, 1);
}

TEST_F(DeviceEventsTest, SameMacOnASecondConnectionNamesBothPeers)
{
    auto first = ConnectDevice(0);
    Deliver(*first, InfoFrame("Lab", 7));
    auto second = ConnectDevice(1);
    TakeKinds();
    Deliver(*second, InfoFrame("Lab", 7));
    EXPECT_EQ(TakeKinds(), Kinds{DeviceEventKind::DuplicateMac});
    EXPECT_TRUE(m_last.peer.startsWith(QStringLiteral("127.0.0.1:")));
    EXPECT_TRUE(m_last.earlierPeer.startsWith(QStringLiteral("127.0.0.1:")));
    EXPECT_NE(m_last.peer, m_last.earlierPeer);
    // The earlier connection is closed, as for any device that comes back.
    EXPECT_TRUE(first->WaitForClose());
    EXPECT_FALSE(Slot(0).IsInUse());
}

// A connection that switches to the MAC of another connected device: its
// own earlier identity leaves with an event, then the duplicate is told.
TEST_F(DeviceEventsTest, AConnectionThatTakesAnotherMacTellsWhatItWas)
{
    auto first = ConnectDevice(0);
    Identify(*first, 7);
    auto second = ConnectDevice(1);
    Identify(*second, 8);
    TakeKinds();
    Deliver(*second, MakeDeviceInfoFrame(7, "Dev", "Lab", 1));
    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events[0].kind, DeviceEventKind::MacChanged);
    EXPECT_EQ(m_events[0].previous, QByteArray("00-90-e8-00-00-08"));
    EXPECT_EQ(m_events[0].mac, QByteArray(kMacText));
    EXPECT_EQ(m_events[1].kind, DeviceEventKind::DuplicateMac);
}

// A lost device that leaves the lists ("Auto Delete", "Refresh Group
// Tree", a removal by the user) is told as removed; a connected one stays.
TEST_F(DeviceEventsTest, ALostDeviceThatLeavesTheListsIsToldAsRemoved)
{
    auto peer = ConnectDevice(0);
    Identify(*peer, 7);
    EXPECT_FALSE(m_link->RemoveLostDevice(0)) << "a connected device is not removed";
    peer->Close();
    ASSERT_TRUE(WaitForDisconnected(0));
    TakeKinds();
    EXPECT_TRUE(m_link->RemoveLostDevice(0));
    EXPECT_EQ(TakeKinds(), Kinds{DeviceEventKind::Removed});
    EXPECT_EQ(m_last.mac, QByteArray(kMacText));
    EXPECT_FALSE(Slot(0).IsInUse());
    // A free slot has no device to tell of.
    EXPECT_TRUE(m_link->RemoveLostDevice(0));
    EXPECT_EQ(TakeKinds(), Kinds{});

    WriteSettingNumber(Setting::AutoDelete, 1);
    auto again = ConnectDevice(0);
    Identify(*again, 9);
    TakeKinds();
    again->Close();
    ASSERT_TRUE(WaitForSlotFree(0));
    EXPECT_EQ(TakeKinds(), (Kinds{DeviceEventKind::Lost, DeviceEventKind::Removed}));
    EXPECT_EQ(m_last.mac, QByteArray("00-90-e8-00-00-09"));
}

} // namespace
