// SPDX-License-Identifier: GPL-3.0-or-later
// Accepting devices: the greeting, the choice of slot, fresh receive state,
// a full table, and the listening socket.

#include "supervision_fixture.h"

#include "settings/settings_keys.h"
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <cerrno>
#include <cstring>

namespace {

// Connects clients to the link's listening port and checks which slot each one gets, what it is
// sent and when it is closed. Time is under the test's control: m_dwNow sets the tick and
// RunSupervisionRounds applies the limits to it. Clients and link share one process, so descriptor
// counts cover both ends, and sockets must be closed and deleted before counting.
int OpenDescriptorCount()
{
    // The directory is opened in order to list it, so that descriptor may be counted too. It
    // affects each count alike and cancels out when two are compared.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

void DeleteClosedSockets()
{
    DrainEvents();
    // Draining first lets pending close handlers request their deletions. Deferred deletes are
    // then sent explicitly for all objects, since ordinary event processing may leave them queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST_F(CSupervisionTest, GreetingCarriesTheConsoleClockInBigEndianSeconds)
{
    CTestPeer peer;
    ASSERT_TRUE(peer.Connect(Port()));
    ASSERT_TRUE(peer.WaitForBytes(8));
    const auto clock = static_cast<std::uint32_t>(Now().toSecsSinceEpoch());
    // The seconds go out highest byte first: 0x5E0BE100 would be sent as 5E 0B E1 00. The leftmost
    // operand is a QByteArray, so each + appends a character instead of adding numbers.
    const QByteArray expected = QByteArray::fromHex("53010045") + QByteArray(1, char(clock >> 24)) + char(clock >> 16)
                                + char(clock >> 8) + char(clock);
    EXPECT_EQ(peer.Received().toHex(' '), expected.toHex(' '));
    EXPECT_EQ(Slot(0).IsConnected(), 1);
    // The greeting is outgoing; nothing has been received yet, so the receive tick is still zero.
    EXPECT_EQ(Slot(0).LastRecvTick(), 0u);
}

TEST_F(CSupervisionTest, LowestFreeSlotIsTakenAndReusedAfterRelease)
{
    auto first = ConnectDevice(0);
    auto second = ConnectDevice(1);
    auto third = ConnectDevice(2);

    // Freeing the middle slot leaves 1 and 3 available, so the next two connections tell
    // lowest-first from append: they must get 1, then 3.
    m_pLink->ReleaseSlot(1);
    EXPECT_FALSE(Slot(1).IsInUse());
    EXPECT_EQ(Slot(1).IsConnected(), 0);
    EXPECT_TRUE(second->WaitForClose()) << "a released slot closes its connection";

    auto fourth = ConnectDevice(1);
    auto fifth = ConnectDevice(3);
    // Three connected, one released, two more connected: 3 - 1 + 2 = 4.
    EXPECT_EQ(m_pLink->UsedSlotCount(), 4);
    EXPECT_TRUE(first->IsConnected());
    EXPECT_TRUE(third->IsConnected());
}

TEST_F(CSupervisionTest, SlotOfALostDeviceIsReusedWithAutoDelete)
{
    // With automatic deletion on, the loss alone frees the slot; the test makes no ReleaseSlot
    // call.
    WriteSettingNumber(Setting::AutoDelete, 1);
    auto first = ConnectDevice(0);
    Identify(*first);
    first->Close();
    ASSERT_TRUE(WaitForSlotFree(0));
    auto next = ConnectDevice(0);
    EXPECT_EQ(Slot(0).IsConnected(), 1);
}

// A connection that has not sent a complete identity within the limit after
// its greeting holds no slot: it is closed and leaves nothing behind.
TEST_F(CSupervisionTest, ConnectionThatNeverIdentifiesIsClosedAfterTheIdentifyLimit)
{
    enum class Peer { Silent, Trickling, Identified };
    for (Peer kind : {Peer::Silent, Peer::Trickling, Peer::Identified}) {
        SCOPED_TRACE(int(kind));
        // The tick goes back before connecting, so each kind of peer is greeted at 1000 and has
        // the same deadline.
        m_dwNow = 1000;
        auto peer = ConnectDevice(0);
        const Bytes frame = MakeDeviceInfoFrame(kMacTail, "Dev", "Lab", 4);
        if (kind == Peer::Identified)
            Identify(*peer);
        // Discards the calls made by identifying, so the log afterwards holds only what the
        // waiting period causes.
        m_log.Take();
        // A byte every 5 s that never completes a frame keeps the silence
        // limit away, but not the identify limit.
        for (std::uint32_t now = 1000; now <= 1000 + 20000; now += 5000) {
            m_dwNow = now;
            // Ticks 1000, 6000, ... 21000 pick frame bytes 0 to 4, so five bytes arrive and the
            // identity stays incomplete.
            if (kind == Peer::Trickling)
                Deliver(*peer, Bytes{frame[(now - 1000) / 5000]});
            else if (kind == Peer::Identified)
                Deliver(*peer, BuildActivePortsFrame(1)); // within the silence limit
            RunSupervisionRounds();
        }
        EXPECT_TRUE(peer->IsConnected());
        // At 21000, exactly 20000 after the greeting, the peer was still connected. One tick more
        // is over the limit.
        m_dwNow = 1000 + 20001;
        RunSupervisionRounds();
        if (kind == Peer::Identified) {
            EXPECT_TRUE(peer->IsConnected());
            EXPECT_EQ(Slot(0).IsConnected(), 1);
            peer->Close();
            ASSERT_TRUE(WaitForDisconnected(0));
            PumpEvents(20);
            m_pLink->ReleaseSlot(0);
        } else {
            EXPECT_TRUE(peer->WaitForClose());
            EXPECT_TRUE(WaitForSlotFree(0));
            EXPECT_TRUE(m_log.Calls().empty()) << "nothing is shown for it";
        }
        m_log.Take();
    }
}

TEST_F(CSupervisionTest, NewConnectionStartsWithEmptyReceiveState)
{
    WriteSettingNumber(Setting::AutoDelete, 1);
    const Bytes frame = MakeDeviceInfoFrame(1, "Old", "Lab", 2);
    const Bytes head(frame.begin(), frame.begin() + 10);
    const Bytes rest(frame.begin() + 10, frame.end());

    auto old = ConnectDevice(0);
    Deliver(*old, head);
    // Makes sure there is a kept head that could leak into the next connection before the slot is
    // released.
    EXPECT_EQ(Slot(0).ReceiveKept().m_wCarryLen, 10);
    m_pLink->ReleaseSlot(0);

    auto fresh = ConnectDevice(0);
    EXPECT_EQ(Slot(0).ReceiveKept().m_wCarryLen, 0);
    // The rest of the earlier connection's frame is not joined to its head.
    Deliver(*fresh, rest);
    EXPECT_TRUE(m_log.Calls().empty());
    // The new device uses 2 as its last MAC byte where the old frame had 1, so the check below
    // shows whose identity the slot holds.
    Identify(*fresh, 2);
    EXPECT_EQ(m_log.Take(), (Calls{"tree.AddDevice(0)"}));
    EXPECT_EQ(Slot(0).Info().mac[5], 2);
}

TEST_F(CSupervisionTest, FullTableClosesTheExtraConnectionAndLeaksNoDescriptor)
{
    WriteSettingNumber(Setting::AutoDelete, 1);
    {
        // The first connection lets Qt and the system set up what they keep.
        auto warmUp = ConnectDevice(0);
        warmUp->Close();
        ASSERT_TRUE(WaitForSlotFree(0));
    }
    DeleteClosedSockets();
    // The baseline is taken after the warm-up sockets are deleted; otherwise their descriptors
    // would inflate it and hide a leak.
    const int descriptorsBefore = OpenDescriptorCount();

    {
        // Declared in an inner block so that the client sockets are destroyed, and their
        // descriptors returned, before the second count.
        std::vector<std::unique_ptr<CTestPeer>> peers;
        for (int i = 0; i < kSlotCount; ++i) {
            peers.push_back(std::make_unique<CTestPeer>());
            ASSERT_TRUE(peers.back()->Connect(Port())) << i;
        }
        ASSERT_TRUE(WaitUntil([&] { return m_pLink->UsedSlotCount() == kSlotCount; }, 20000));
        // A greeting at every peer shows that the table is filled by connections the link has
        // accepted, not by ones still waiting.
        for (auto& peer : peers)
            ASSERT_TRUE(peer->WaitForBytes(8));

        // The console may close the extra connection before the client
        // notices it is connected, so both events are counted.
        QTcpSocket extra;
        bool bConnected = false;
        bool bClosed = false;
        QObject::connect(&extra, &QTcpSocket::connected, [&] { bConnected = true; });
        QObject::connect(&extra, &QTcpSocket::disconnected, [&] { bClosed = true; });
        extra.connectToHost(QStringLiteral("127.0.0.1"), Port());
        EXPECT_TRUE(WaitUntil([&] { return bConnected && bClosed; })) << "a connection beyond the table is closed";
        EXPECT_EQ(extra.readAll(), QByteArray()) << "and gets no greeting";
        EXPECT_EQ(m_pLink->UsedSlotCount(), kSlotCount);
        for (auto& peer : peers)
            EXPECT_TRUE(peer->IsConnected());

        for (auto& peer : peers)
            peer->Close();
        // The slots empty without ReleaseSlot because automatic deletion was switched on at the
        // start.
        ASSERT_TRUE(WaitUntil([&] { return m_pLink->UsedSlotCount() == 0; }, 20000));
    }
    DeleteClosedSockets();
    EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
}

TEST_F(CSupervisionTest, PortInUseFailsWithTheSystemReasonAndKeepsTheOldSocket)
{
    QTcpServer occupant;
    // Port 0 lets the system choose a free port, which the occupant then holds while the link
    // tries to take it.
    ASSERT_TRUE(occupant.listen(QHostAddress::Any, 0));
    const quint16 oldPort = Port();

    EXPECT_FALSE(m_pLink->Listen(occupant.serverPort()));
    const ListenResult& result = m_pLink->GetListenResult();
    EXPECT_TRUE(result.bListening) << "still listening on the old port";
    EXPECT_EQ(result.wPort, oldPort);
    // strerror returns text in the local encoding, hence fromLocal8Bit instead of a Latin-1 or
    // UTF-8 conversion.
    EXPECT_EQ(result.strError, QString::fromLocal8Bit(std::strerror(EADDRINUSE)));

    CTestPeer peer;
    ASSERT_TRUE(peer.Connect(oldPort));
    EXPECT_TRUE(peer.WaitForBytes(8)) << "the old listening socket stays";
}

TEST_F(CSupervisionTest, ListeningAgainElsewhereKeepsAcceptedConnections)
{
    auto device = ConnectDevice(0);
    const quint16 oldPort = Port();

    ASSERT_TRUE(m_pLink->Listen(0));
    EXPECT_TRUE(m_pLink->GetListenResult().bListening);
    EXPECT_NE(Port(), oldPort);

    // Identifying only after the port change shows that the link still reads from a connection
    // accepted through the earlier listening socket.
    Identify(*device);
    EXPECT_EQ(m_log.Take(), (Calls{"tree.AddDevice(0)"}));
    EXPECT_TRUE(device->IsConnected());
    EXPECT_EQ(Slot(0).IsConnected(), 1);

    auto next = ConnectDevice(1);
    CTestPeer toOldPort;
    // Here the old listening socket must be gone, unlike after a failed Listen, where it stays
    // open.
    EXPECT_FALSE(toOldPort.Connect(oldPort, 500));
}
