// SPDX-License-Identifier: GPL-3.0-or-later
// Slots that no host can hold for ever or freeze: idle connections, a table
// full of lost devices, devices that stop reading commands, exhausted
// descriptors, and overflowing frames while other devices go on.

#include "supervision_fixture.h"

#include "settings/access_setting.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::vector<std::unique_ptr<CTestPeer>> ConnectPeers(quint16 port, int n)
{
    std::vector<std::unique_ptr<CTestPeer>> peers;
    for (int i = 0; i < n; ++i) {
        peers.push_back(std::make_unique<CTestPeer>());
        EXPECT_TRUE(peers.back()->Connect(port)) << i;
    }
    return peers;
}

// A raw, non-blocking loopback connection that does not read.
int ConnectRaw(quint16 port, int nReceiveBuffer = 0)
{
    const int h = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (nReceiveBuffer > 0)
        ::setsockopt(h, SOL_SOCKET, SO_RCVBUF, &nReceiveBuffer, sizeof nReceiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(h, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return h;
}

// The events of one kind the link told while it lives.
class CKindLog {
public:
    CKindLog(CDeviceLink& link, DeviceEventKind kind)
    {
        QObject::connect(&link, &CDeviceLink::DeviceEventOccurred, &m_context, [this, kind](const DeviceEvent& event) {
            if (event.kind == kind)
                m_events.push_back(event);
        });
    }
    std::vector<DeviceEvent> Take() { return std::exchange(m_events, {}); }

private:
    QObject m_context;
    std::vector<DeviceEvent> m_events;
};

double ThreadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

TEST_F(CSupervisionTest, IdleConnectionsFillingTheTableTimeOutAndARealDeviceIsServed)
{
    CKindLog refusals(*m_pLink, DeviceEventKind::Refused);
    auto idle = ConnectPeers(Port(), kSlotCount);
    ASSERT_TRUE(WaitUntil([&] { return m_pLink->UsedSlotCount() == kSlotCount; }, 20000));
    {
        // Refused at once: the console may close it before the client
        // notices it is connected.
        CTestPeer early;
        early.Connect(Port());
        EXPECT_TRUE(WaitUntil([&] { return !early.IsConnected(); }))
            << "no slot while the idle ones are within their limit";
        EXPECT_EQ(m_pLink->UsedSlotCount(), kSlotCount);
        const std::vector<DeviceEvent> full = refusals.Take();
        ASSERT_EQ(full.size(), 1u);
        EXPECT_EQ(full[0].refusal, RefusalReason::Full);
        EXPECT_TRUE(full[0].peer.startsWith(QStringLiteral("127.0.0.1:"))) << full[0].peer.toStdString();
        EXPECT_TRUE(full[0].mac.isEmpty()) << "no device was identified";
    }
    m_dwNow += 20001;
    ASSERT_TRUE(WaitUntil([&] { return m_pLink->UsedSlotCount() == 0; }, 20000));
    EXPECT_TRUE(m_log.Calls().empty());
    // Each idle connection leaves a trace of why it was closed.
    const std::vector<DeviceEvent> silent = refusals.Take();
    ASSERT_EQ(silent.size(), std::size_t(kSlotCount));
    EXPECT_EQ(silent[0].refusal, RefusalReason::IdentifyTimeout);
    EXPECT_TRUE(silent[0].peer.startsWith(QStringLiteral("127.0.0.1:"))) << silent[0].peer.toStdString();

    auto device = ConnectDevice(0);
    Identify(*device);
    EXPECT_EQ(m_log.Take(), (Calls{"tree.AddDevice(0)"}));
    EXPECT_TRUE(Slot(0).IsIdentified());
}

TEST_F(CSupervisionTest, FullTableReclaimsTheSlotOfTheDeviceLostLongestAgo)
{
    auto peers = ConnectPeers(Port(), kSlotCount);
    ASSERT_TRUE(WaitUntil([&] { return m_pLink->UsedSlotCount() == kSlotCount; }, 20000));
    for (int i = 0; i < kSlotCount; ++i)
        ASSERT_TRUE(peers[std::size_t(i)]->WaitForBytes(8));
    // Every device identifies with a MAC tail of its own.
    for (int i = 0; i < kSlotCount; ++i) {
        peers[std::size_t(i)]->Send(MakeDeviceInfoFrame(std::uint8_t(i), "Dev", "Lab", 1));
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (int i = 0; i < kSlotCount; ++i)
                if (!Slot(i).IsIdentified())
                    return false;
            return true;
        },
        20000));
    auto slotOf = [&](int nPeer) {
        for (int i = 0; i < kSlotCount; ++i)
            if (Slot(i).Info().mac[5] == std::uint8_t(nPeer))
                return i;
        return -1;
    };
    const int nFirstLost = slotOf(9), nLaterLost = slotOf(5);
    OpenWindows(nFirstLost);
    m_dwNow = 2000;
    peers[9]->Close();
    ASSERT_TRUE(WaitUntil([&] { return Slot(nFirstLost).LostTick() == 2000; }));
    m_dwNow = 3000;
    peers[5]->Close();
    ASSERT_TRUE(WaitUntil([&] { return Slot(nLaterLost).LostTick() == 3000; }));
    PumpEvents(20);
    m_log.Take();
    CKindLog evictions(*m_pLink, DeviceEventKind::Evicted);
    CKindLog refusals(*m_pLink, DeviceEventKind::Refused);

    // Lost longest ago first; its windows stay open and show it is gone.
    auto first = ConnectDevice(nFirstLost);
    // The device that lost its slot is named, and the connection that took it.
    const std::vector<DeviceEvent> evicted = evictions.Take();
    ASSERT_EQ(evicted.size(), 1u);
    EXPECT_EQ(evicted[0].mac, QByteArray("00-90-e8-00-00-09"));
    EXPECT_TRUE(evicted[0].reason.startsWith(QStringLiteral("its slot was given to the connection from 127.0.0.1:")))
        << evicted[0].reason.toStdString();
    EXPECT_EQ(m_log.Take(), (Calls{"tree.RemoveDevice(" + std::to_string(nFirstLost) + ")", "port.OnDeviceGone",
                                   "scope.OnDeviceGone"}));
    EXPECT_EQ(Slot(nFirstLost).PortFormView(), nullptr);
    auto second = ConnectDevice(nLaterLost);
    EXPECT_EQ(m_log.Take(), (Calls{"tree.RemoveDevice(" + std::to_string(nLaterLost) + ")"}));
    // Now every slot is connected again: the next one is refused.
    CTestPeer extra;
    extra.Connect(Port());
    EXPECT_TRUE(WaitUntil([&] { return !extra.IsConnected(); }));
    EXPECT_EQ(m_pLink->UsedSlotCount(), kSlotCount);
    EXPECT_TRUE(m_log.Calls().empty());
    EXPECT_EQ(evictions.Take().size(), 1u);
    EXPECT_EQ(refusals.Take().size(), 1u);
}

TEST_F(CSupervisionTest, LostDeviceKeepsItsDataButNotItsSocketAndSocketsUseKeepAlive)
{
    auto peer = ConnectDevice(0);
    Identify(*peer);
    int on = 0, idle = 0;
    socklen_t length = sizeof on;
    ASSERT_EQ(::getsockopt(Slot(0).Handle(), SOL_SOCKET, SO_KEEPALIVE, &on, &length), 0);
    EXPECT_EQ(on, 1);
    ASSERT_EQ(::getsockopt(Slot(0).Handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, &length), 0);
    EXPECT_LE(idle, 120);

    peer->Close();
    ASSERT_TRUE(WaitForDisconnected(0));
    ASSERT_TRUE(WaitUntil([&] { return !Slot(0).IsOpen(); })) << "no socket left in CLOSE-WAIT";
    EXPECT_TRUE(Slot(0).IsInUse());
    EXPECT_EQ(Slot(0).Info().mac[5], kMacTail);
}

TEST_F(CSupervisionTest, CommandsAreNeverCutAndADeviceThatStopsReadingThemIsClosedAsLost)
{
    const int hPeer = ConnectRaw(Port(), 4096);
    ASSERT_TRUE(WaitUntil([&] { return Slot(0).IsOpen(); }));
    const int nSmall = 4096;
    ::setsockopt(Slot(0).Handle(), SOL_SOCKET, SO_SNDBUF, &nSmall, sizeof nSmall);
    // Slot 0 is a device that identified and then stopped reading.
    const Bytes frame = MakeDeviceInfoFrame(kMacTail, "Dev", "Lab", 1);
    ASSERT_EQ(::send(hPeer, frame.data(), frame.size(), 0), ssize_t(frame.size()));
    ASSERT_TRUE(WaitUntil([&] { return Slot(0).IsIdentified(); }));
    PumpEvents(20);
    m_log.Take();

    int nSent = 0;
    while (Slot(0).IsConnected() && nSent < 100000) {
        m_pLink->SendCommand(CMD_RESET_COUNT, 1 + nSent % 48, 0);
        ++nSent;
    }
    EXPECT_EQ(Slot(0).IsConnected(), 0) << "a device that takes no commands is closed";
    EXPECT_GT(nSent, CAsyncSocket::kSendQueueLimit / 4);
    PumpEvents(50);
    EXPECT_EQ(m_log.Take(), (Calls{"tree.MarkDisconnected(0)"}));

    // What reached the device is whole commands, in order.
    QByteArray received;
    char buffer[65536];
    const bool bEnded = WaitUntil([&] {
        for (;;) {
            const ssize_t n = ::recv(hPeer, buffer, sizeof buffer, 0);
            if (n > 0)
                received.append(buffer, int(n));
            else
                return n == 0; // the console's close ends the stream
        }
    });
    ::close(hPeer);
    EXPECT_TRUE(bEnded);
    ASSERT_GE(received.size(), 8);
    received.remove(0, 8); // the greeting
    ASSERT_EQ(received.size() % 4, 0);
    for (int k = 0; k < received.size() / 4; ++k) {
        const QByteArray command = received.mid(k * 4, 4);
        ASSERT_EQ(command, QByteArray::fromRawData("\x53\x06", 2) + char(1 + k % 48) + '\x45') << k;
    }
}

TEST_F(CSupervisionTest, AcceptingPausesWhileDescriptorsAreExhaustedAndResumes)
{
    // One connection first, so that everything a connection sets up once
    // (in the sanitizers too) exists before descriptors run out.
    {
        const int hWarmUp = ConnectRaw(Port());
        ASSERT_TRUE(WaitUntil([&] { return m_pLink->UsedSlotCount() == 1; }));
        ::close(hWarmUp);
        ASSERT_TRUE(WaitForSlotFree(0));
    }
    // Connections wait in the backlog while the console has no descriptor.
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    std::vector<int> pending;
    for (int i = 0; i < 4; ++i)
        pending.push_back(ConnectRaw(Port()));
    // The lowest free descriptor number becomes the limit: nothing more opens.
    const int hLowestFree = ::dup(0);
    ::close(hLowestFree);
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(hLowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const double cpuBefore = ThreadCpuSeconds();
    PumpEvents(1500);
    const double cpuUsed = ThreadCpuSeconds() - cpuBefore;
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(m_pLink->UsedSlotCount(), 0);
    EXPECT_LT(cpuUsed, 0.5) << "accepting spun while no descriptor was left";

    EXPECT_TRUE(WaitUntil([&] { return m_pLink->UsedSlotCount() == 4; })) << "accepting resumes";
    for (int h : pending)
        ::close(h);
}

// An overflowing frame is reported without waiting for the user; the device
// that sent it and the others go on being read.
TEST_F(CSupervisionTest, OverflowNoticeDoesNotHoldTheReceivePath)
{
    auto flooder = ConnectDevice(0);
    Identify(*flooder, 1);
    auto other = ConnectDevice(1);
    Identify(*other, 2);
    OpenWindows(1);
    m_log.Take();
    Bytes oversize = MakeDeviceInfoFrame(1, "Dev", "Lab", 4);
    oversize[2] = 0x0F; // a length of about 4000 bytes, never completed
    oversize.resize(kCarrySize + 40, 0x20);
    for (int round = 0; round < 3; ++round) {
        Deliver(*flooder, oversize);
        Deliver(*other, BuildActivePortsFrame(std::int8_t(round + 1)));
        EXPECT_EQ(Slot(1).ActivePorts(), round + 1);
        Deliver(*flooder, BuildActivePortsFrame(std::int8_t(round + 1)));
        EXPECT_EQ(Slot(0).ActivePorts(), round + 1) << "the flooder is still read";
    }
    EXPECT_EQ(m_prompter.TakeNotices().size(), 3);
    EXPECT_EQ(m_prompter.Beeps().size(), 3);
    EXPECT_EQ(Slot(0).InReceive(), 0u);
    // The supervision sees both keep sending.
    m_dwNow += 15000;
    Deliver(*flooder, BuildActivePortsFrame(9));
    Deliver(*other, BuildActivePortsFrame(9));
    m_dwNow += 15000;
    RunSupervisionRounds();
    EXPECT_TRUE(flooder->IsConnected());
    EXPECT_TRUE(other->IsConnected());
}

// "Accept devices from": a connection from elsewhere is closed before its
// greeting and takes no slot; an unreadable list lets nobody in.
TEST_F(CSupervisionTest, ConnectionsFromHostsOutsideTheAcceptListGetNoSlot)
{
    struct Case {
        const char* szList;
        bool bServed;
    };
    const Case cases[] = {
        {"", true},          {"10.0.0.0/8, fd00::/8", false}, {"10.0.0.0/8 127.0.0.0/8", true},
        {"127.0.0.1", true}, {"not-an-address", false},
    };
    CKindLog refusals(*m_pLink, DeviceEventKind::Refused);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szList);
        ASSERT_TRUE(WriteAcceptDevicesFrom(QString::fromLatin1(c.szList)));
        CTestPeer peer;
        peer.Connect(Port());
        if (c.bServed) {
            EXPECT_TRUE(peer.WaitForBytes(8)) << "greeted";
            EXPECT_EQ(m_pLink->UsedSlotCount(), 1);
            peer.Close();
            EXPECT_TRUE(WaitForSlotFree(0));
        } else {
            EXPECT_TRUE(WaitUntil([&] { return !peer.IsConnected(); }));
            EXPECT_EQ(peer.Received(), QByteArray()) << "no greeting";
            EXPECT_EQ(m_pLink->UsedSlotCount(), 0);
        }
        const std::vector<DeviceEvent> refused = refusals.Take();
        ASSERT_EQ(refused.size(), c.bServed ? 0u : 1u);
        if (!c.bServed) {
            EXPECT_EQ(refused[0].refusal, RefusalReason::Access);
            EXPECT_TRUE(refused[0].peer.startsWith(QStringLiteral("127.0.0.1:"))) << refused[0].peer.toStdString();
        }
    }
    EXPECT_TRUE(m_log.Calls().empty());
}
