// SPDX-License-Identifier: GPL-3.0-or-later
#include "supervision_fixture.h"

#include "support/event_wait.h"
#include "support/slot_state_seed.h"

#include <limits>

// Runs a real link on a loopback port and gives tests the steps to play devices against it. SetUp
// supplies the tick source, clock and tree before listening starts, then makes the close of each
// window detach it. Tests connect a peer first, since Deliver and Identify look up its slot in
// what ConnectDevice recorded, and the waits end on a link condition rather than after a fixed
// time.
void CSupervisionTest::SetUp()
{
    m_pLink = std::make_unique<CDeviceLink>(m_prompter, m_preferences, m_timings, m_nSlotCount);
    m_pLink->SetTickSource([this] {
        ++m_nTickReads;
        return m_tick();
    });
    m_pLink->SetClock(&CSupervisionTest::Now);
    m_pLink->SetGroupTree(&m_tree);
    ASSERT_TRUE(m_pLink->Listen(0));
    m_pLink->StartSupervision();

    // A closed window detaches, whichever slot holds it.
    m_overviewDoc.m_onClose = [this] { m_pLink->DetachOverview(&m_overviewDoc, &m_overview); };
    m_portDoc.m_onClose = [this] { m_pLink->DetachPortWindow(&m_port); };
    m_scopeDoc.m_onClose = [this] { m_pLink->DetachScopeWindow(&m_scope); };
}

void CSupervisionTest::TearDown()
{
    // The link goes first because it holds pointers to the tree and windows, which are declared
    // after m_pLink and would otherwise be destroyed before it.
    m_pLink.reset();
}

QDateTime CSupervisionTest::Now()
{
    return QDateTime(QDate(2003, 12, 25), QTime(14, 30, 0), Qt::LocalTime);
}

std::unique_ptr<CTestPeer> CSupervisionTest::ConnectDevice(int nExpectedSlot)
{
    auto peer = std::make_unique<CTestPeer>();
    EXPECT_TRUE(peer->Connect(Port()));
    EXPECT_TRUE(peer->WaitForBytes(8)) << "no greeting";
    EXPECT_TRUE(Slot(nExpectedSlot).IsInUse());
    EXPECT_EQ(Slot(nExpectedSlot).SlotIndex(), nExpectedSlot);
    // Drops the greeting, so that later reads hold only what the link sent afterwards.
    peer->TakeReceived();
    m_peerSlots[peer.get()] = nExpectedSlot;
    return peer;
}

void CSupervisionTest::Deliver(CTestPeer& peer, const Bytes& bytes)
{
    // The receive event stamps the slot; a zero stamp shows it has not come yet.
    ASSERT_EQ(m_peerSlots.count(&peer), 1u);
    CDeviceSocket& slot = Slot(m_peerSlots[&peer]);
    // Works only while the tick source returns a nonzero value, as with the starting 1000: a
    // receive stamped 0 would look like none and the wait would fail.
    CSlotStateSeed::LastRecvTick(slot) = 0;
    peer.Send(bytes);
    ASSERT_TRUE(WaitUntil([&] { return slot.LastRecvTick() != 0; })) << "the receive was not reported";
    DrainEvents();
}

void CSupervisionTest::Identify(CTestPeer& peer, std::uint8_t macTail)
{
    Deliver(peer, MakeDeviceInfoFrame(macTail, "Dev", "Lab", 4));
}

void CSupervisionTest::OpenWindows(int nSlot)
{
    m_pLink->AttachOverview(nSlot, &m_overviewDoc, &m_overview);
    m_pLink->AttachPortWindow(nSlot, &m_portDoc, &m_port);
    m_pLink->AttachScopeWindow(nSlot, &m_scopeDoc, &m_scope);
    m_port.m_nSlot = nSlot;
    m_scope.m_nSlot = nSlot;
}

QByteArray CSupervisionTest::Received(CTestPeer& peer)
{
    // A wait that ends at once still reads what has arrived.
    peer.WaitForBytes(std::numeric_limits<int>::max(), 0);
    return peer.Received();
}

void CSupervisionTest::RunSupervisionRounds()
{
    // Counting from the present value ignores earlier reads: from 12, the wait ends at 15.
    const int before = m_nTickReads;
    ASSERT_TRUE(WaitUntil([&] { return m_nTickReads >= before + 3; })) << "the supervision does not run";
}

bool CSupervisionTest::WaitForSlotFree(int nSlot)
{
    return WaitUntil([&] { return !Slot(nSlot).IsInUse(); });
}

bool CSupervisionTest::WaitForDisconnected(int nSlot)
{
    return WaitUntil([&] { return Slot(nSlot).IsConnected() == 0; });
}
