// SPDX-License-Identifier: GPL-3.0-or-later
// What the link tells its observers about each device: arrival, changes of
// group and address, loss and return, and a MAC that arrives on a second
// connection, with the peer addresses of both connections.

#include "supervision_fixture.h"

#include "devlink/device_frames.h"
#include "settings/access_setting.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"

#include <QRegularExpression>
#include <cstring>

namespace {

class CDeviceEventsTest : public CSupervisionTest {
protected:
    void SetUp() override
    {
        CSupervisionTest::SetUp();
        WriteSettingNumber(Setting::AutoDelete, 0);
        QObject::connect(m_pLink.get(), &CDeviceLink::DeviceEventOccurred,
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

TEST_F(CDeviceEventsTest, ArrivalChangesLossAndReturnAreToldOnce)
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

TEST_F(CDeviceEventsTest, SameMacOnASecondConnectionNamesBothPeers)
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
TEST_F(CDeviceEventsTest, AConnectionThatTakesAnotherMacTellsWhatItWas)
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
TEST_F(CDeviceEventsTest, ALostDeviceThatLeavesTheListsIsToldAsRemoved)
{
    auto peer = ConnectDevice(0);
    Identify(*peer, 7);
    EXPECT_FALSE(m_pLink->RemoveLostDevice(0)) << "a connected device is not removed";
    peer->Close();
    ASSERT_TRUE(WaitForDisconnected(0));
    TakeKinds();
    EXPECT_TRUE(m_pLink->RemoveLostDevice(0));
    EXPECT_EQ(TakeKinds(), Kinds{DeviceEventKind::Removed});
    EXPECT_EQ(m_last.mac, QByteArray(kMacText));
    EXPECT_FALSE(Slot(0).IsInUse());
    // A free slot has no device to tell of.
    EXPECT_TRUE(m_pLink->RemoveLostDevice(0));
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

// Connections turned away are told with their peer and the reason: not on
// the accept list, every slot holding a connected device (a table of two
// here), and never identified within the limit.
bool IsLoopbackPeer(const QString& peer)
{
    static const QRegularExpression form(QStringLiteral("^127\\.0\\.0\\.1:[1-9][0-9]*$"));
    return form.match(peer).hasMatch();
}

class CRefusalEventsTest : public CDeviceEventsTest {
protected:
    CRefusalEventsTest() { m_nSlotCount = 2; }
    std::vector<DeviceEvent> TakeRefusals()
    {
        std::vector<DeviceEvent> refusals;
        for (const DeviceEvent& event : m_events) {
            if (event.kind == DeviceEventKind::Refused)
                refusals.push_back(event);
        }
        m_events.clear();
        return refusals;
    }
};

TEST_F(CRefusalEventsTest, EachRefusedConnectionIsToldWithItsPeerAndReason)
{
    EXPECT_EQ(m_pLink->SlotCount(), 2);
    ASSERT_TRUE(WriteAcceptDevicesFrom(QStringLiteral("10.0.0.0/8")));
    // Closed at once: the peer may not even see itself connected.
    QTcpSocket stranger;
    stranger.connectToHost(QStringLiteral("127.0.0.1"), Port());
    ASSERT_TRUE(WaitUntil([&] { return !m_events.empty(); }));
    std::vector<DeviceEvent> refusals = TakeRefusals();
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].refusal, RefusalReason::Access);
    EXPECT_TRUE(IsLoopbackPeer(refusals[0].peer)) << refusals[0].peer.toStdString();
    EXPECT_TRUE(refusals[0].mac.isEmpty());
    EXPECT_EQ(refusals[0].time, Now());
    EXPECT_EQ(m_pLink->UsedSlotCount(), 0);

    ASSERT_TRUE(WriteAcceptDevicesFrom(QString()));
    auto first = ConnectDevice(0);
    Identify(*first, 1);
    auto second = ConnectDevice(1);
    Identify(*second, 2);
    m_events.clear();
    QTcpSocket third;
    third.connectToHost(QStringLiteral("127.0.0.1"), Port());
    ASSERT_TRUE(WaitUntil([&] { return !m_events.empty(); }));
    refusals = TakeRefusals();
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].refusal, RefusalReason::Full);
    EXPECT_TRUE(IsLoopbackPeer(refusals[0].peer)) << refusals[0].peer.toStdString();

    second->Close();
    ASSERT_TRUE(WaitForDisconnected(1));
    m_events.clear();
    // The lost device's slot goes to the newcomer, which never identifies.
    CTestPeer silent;
    ASSERT_TRUE(silent.Connect(Port()));
    ASSERT_TRUE(silent.WaitForBytes(8));
    const quint16 wSilentPort = silent.LocalPort();
    EXPECT_TRUE(TakeRefusals().empty());
    m_dwNow += m_timings.dwIdentifyLimitMs + 1;
    RunSupervisionRounds();
    ASSERT_TRUE(WaitUntil([&] { return !silent.IsConnected(); }));
    refusals = TakeRefusals();
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].refusal, RefusalReason::IdentifyTimeout);
    EXPECT_EQ(refusals[0].peer, QStringLiteral("127.0.0.1:%1").arg(wSilentPort));
}

} // namespace
