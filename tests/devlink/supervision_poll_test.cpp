// SPDX-License-Identifier: GPL-3.0-or-later
// The poll timer of a slot: CMD_POLL a poll period after the last
// FRAME_DEVICE_INFO and every period after, restarted by each new one.

#include "supervision_fixture.h"

#include "support/event_wait.h"

#include <QElapsedTimer>

namespace {

const QByteArray kPoll = QByteArray::fromHex("53020045");

class CPollTest : public CSupervisionTest {
protected:
    CPollTest() { m_timings.nPollMs = kPollMs; }
    static constexpr int kPollMs = 300;
};

} // namespace

TEST_F(CPollTest, NoPollBeforeTheFirstDeviceInfo)
{
    auto device = ConnectDevice(0);
    auto witness = ConnectDevice(1);
    Deliver(*device, BuildActivePortsFrame(2));
    Identify(*witness, 1);
    // Three polls of an identified device: three periods have passed.
    ASSERT_TRUE(witness->WaitForBytes(3 * kPoll.size()));
    DrainEvents();
    EXPECT_TRUE(Received(*device).isEmpty());
}

TEST_F(CPollTest, PollFollowsTheDeviceInfoEveryPeriod)
{
    auto device = ConnectDevice(0);
    Identify(*device);
    EXPECT_TRUE(Received(*device).isEmpty()) << "the poll waits one period";
    ASSERT_TRUE(device->WaitForBytes(3 * kPoll.size()));
    EXPECT_EQ(device->Received().left(3 * kPoll.size()).toHex(' '), (kPoll + kPoll + kPoll).toHex(' '));
    EXPECT_EQ(device->Received().size() % kPoll.size(), 0);
}

TEST_F(CPollTest, EachDeviceInfoRestartsThePeriod)
{
    auto device = ConnectDevice(0);
    auto quiet = ConnectDevice(1);
    Identify(*quiet, 1);
    Identify(*device, 2);
    // Identities at about a sixth of the period hold the poll back while
    // the other device is polled twice (two periods and more).
    QElapsedTimer elapsed;
    elapsed.start();
    while (Received(*quiet).size() < 2 * kPoll.size()) {
        ASSERT_LT(elapsed.elapsed(), 20 * kPollMs) << "the other device is not polled";
        Identify(*device, 2);
        PumpEvents(kPollMs / 6 - 20);
    }
    EXPECT_TRUE(Received(*device).isEmpty());
    ASSERT_TRUE(device->WaitForBytes(kPoll.size()));
    EXPECT_EQ(device->TakeReceived().toHex(' '), kPoll.toHex(' '));
}

TEST_F(CPollTest, ReleasedSlotPollsNoMore)
{
    auto before = ConnectDevice(0);
    Identify(*before);
    m_pLink->ReleaseSlot(0);
    // The next connection in the slot has not identified itself yet.
    auto after = ConnectDevice(0);
    auto witness = ConnectDevice(1);
    Identify(*witness, 1);
    ASSERT_TRUE(witness->WaitForBytes(3 * kPoll.size()));
    DrainEvents();
    EXPECT_TRUE(Received(*after).isEmpty());
}

// A coarse timer may fire up to 5 % of its period early; the device is
// polled no sooner than a whole period after its DeviceInfo.
TEST_F(CPollTest, PollNeverComesBeforeAWholePeriod)
{
    auto device = ConnectDevice(0);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // Started before the identity is sent, so before the poll timer.
        QElapsedTimer sinceIdentity;
        sinceIdentity.start();
        Identify(*device);
        device->TakeReceived();
        ASSERT_TRUE(WaitUntil([&] { return Received(*device).contains(kPoll); }));
        EXPECT_GE(sinceIdentity.elapsed(), kPollMs) << "polled early";
    }
}
