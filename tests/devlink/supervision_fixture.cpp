// SPDX-License-Identifier: GPL-3.0-or-later
#include "supervision_fixture.h"

#include "support/event_wait.h"
#include "support/slot_state_seed.h"

#include <limits>

void SupervisionTest::SetUp()
{
    m_link = std::make_unique<CDeviceLink>(m_prompter, m_preferences, m_timings, m_nSlotCount);
    m_link->SetTickSource([this] {
        ++m_nTickReads;
        return m_tick();
    });
    m_link->SetClock(&SupervisionTest::Now);
    m_link->SetGroupTree(&m_tree);
    ASSERT_TRUE(m_link->Listen(0));
    m_link->StartSupervision();

    // A closed window detaches, whichever slot holds it.
    m_overviewDoc.onClose = [this] { m_link->DetachOverview(&m_overviewDoc, &m_overview); };
    m_portDoc.onClose = [this] { m_link->DetachPortWindow(&m_port); };
    m_scopeDoc.onClose = [this] { m_link->DetachScopeWindow(&m_scope); };
}

void SupervisionTest::TearDown()
{
    m_link.reset();
}

QDateTime SupervisionTest::Now()
{
    return QDateTime(QDate(2003, 12, 25), QTime(14, 30, 0), Qt::LocalTime);
}

std::unique_ptr<CTestPeer> SupervisionTest::ConnectDevice(int nExpectedSlot)
{
    auto peer = std::make_unique<CTestPeer>();
    EXPECT_TRUE(peer->Connect(Port()));
    EXPECT_TRUE(peer->WaitForBytes(8)) << "no greeting";
    EXPECT_TRUE(Slot(nExpectedSlot).IsInUse());
    EXPECT_EQ(Slot(nExpectedSlot).SlotIndex(), nExpectedSlot);
    peer->TakeReceived();
    m_peerSlots[peer.get()] = nExpectedSlot;
    return peer;
}

void SupervisionTest::Deliver(CTestPeer& peer, const Bytes& bytes)
{
    // The receive event stamps the slot; a zero stamp shows it has not come yet.
    ASSERT_EQ(m_peerSlots.count(&peer), 1u);
    CDeviceSocket& slot = Slot(m_peerSlots[&peer]);
    CSlotStateSeed::LastRecvTick(slot) = 0;
    peer.Send(bytes);
    ASSERT_TRUE(WaitUntil([&] { return slot.LastRecvTick() != 0; })) << "the receive was not reported";
    DrainEvents();
}

void SupervisionTest::Identify(CTestPeer& peer, std::uint8_t macTail)
{
    Deliver(peer, MakeDeviceInfoFrame(macTail, "Dev", "Lab", 4));
}

void SupervisionTest::OpenWindows(int nSlot)
{
    m_link->AttachOverview(nSlot, &m_overviewDoc, &m_overview);
    m_link->AttachPortWindow(nSlot, &m_portDoc, &m_port);
    m_link->AttachScopeWindow(nSlot, &m_scopeDoc, &m_scope);
    m_port.nSlot = nSlot;
    m_scope.nSlot = nSlot;
}

QByteArray SupervisionTest::Received(CTestPeer& peer)
{
    // A wait that ends at once still reads what has arrived.
    peer.WaitForBytes(std::numeric_limits<int>::max(), 0);
    return peer.Received();
}

void SupervisionTest::RunSupervisionRounds()
{
    const int before = m_nTickReads;
    ASSERT_TRUE(WaitUntil([&] { return m_nTickReads >= before + 3; })) << "the supervision does not run";
}

bool SupervisionTest::WaitForSlotFree(int nSlot)
{
    return WaitUntil([&] { return !Slot(nSlot).IsInUse(); });
}

bool SupervisionTest::WaitForDisconnected(int nSlot)
{
    return WaitUntil([&] { return Slot(nSlot).IsConnected() == 0; });
}
