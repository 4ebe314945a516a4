// SPDX-License-Identifier: GPL-3.0-or-later
// The supervision closes a connection silent for more than 20000 ms of the
// tick count, in unsigned 32-bit arithmetic, and never one at exactly 20000.

#include "supervision_fixture.h"

#include "support/event_wait.h"

#include <optional>

TEST_F(CSupervisionTest, SilenceIsMeasuredInUnsigned32BitTicks)
{
    // 0xFFFFB1E0 is 20000 ms before the wrap.
    for (std::uint32_t lastRecv : {1000u, 0xFFFFF000u, 0xFFFFFFFFu, 0xFFFFB1E0u}) {
        SCOPED_TRACE(testing::Message() << "last receive at 0x" << std::hex << lastRecv);
        m_dwNow = lastRecv;
        auto peer = ConnectDevice(0);
        Identify(*peer);
        ASSERT_EQ(Slot(0).LastRecvTick(), lastRecv);

        for (std::uint32_t elapsed : {0u, 1u, 19999u, 20000u}) {
            m_dwNow = lastRecv + elapsed;
            RunSupervisionRounds();
            EXPECT_EQ(Slot(0).IsConnected(), 1) << elapsed << " ms of silence";
        }
        EXPECT_TRUE(peer->IsConnected());

        m_dwNow = lastRecv + 20001u;
        EXPECT_TRUE(peer->WaitForClose()) << "more than 20000 ms of silence";
        ASSERT_TRUE(WaitForDisconnected(0));
        EXPECT_EQ(Slot(0).LastRecvTick(), 0u);
        m_pLink->ReleaseSlot(0);
        m_log.Take();
    }
}

TEST_F(CSupervisionTest, ReceiveEventRestartsTheSilence)
{
    auto peer = ConnectDevice(0);
    Identify(*peer);
    m_dwNow = 1000 + 15000;
    Deliver(*peer, BuildActivePortsFrame(1));
    EXPECT_EQ(Slot(0).LastRecvTick(), 16000u);
    m_dwNow = 1000 + 30000;
    RunSupervisionRounds();
    EXPECT_TRUE(peer->IsConnected()) << "15000 ms since the last receive";
    m_dwNow = 16000 + 20001;
    EXPECT_TRUE(peer->WaitForClose());
}

// With the tick advancing 3000 ms per supervision round, as the real timer
// does, the close comes at the first round past 20000 ms: 20 to 23 s after
// the last receive, whatever the phase of the receive within a round.
TEST_F(CSupervisionTest, ClosedAtTheFirstRoundAfterTheSilenceLimit)
{
    for (std::uint32_t lastRecv : {5000u, 0xFFFFF000u}) {
        for (std::uint32_t phase : {0u, 1u, 1500u, 2999u}) {
            SCOPED_TRACE(testing::Message() << "last receive " << lastRecv << ", phase " << phase);
            m_tick = [this] { return m_dwNow; };
            m_dwNow = lastRecv;
            auto peer = ConnectDevice(0);
            Identify(*peer);
            ASSERT_EQ(Slot(0).LastRecvTick(), lastRecv);

            // Every supervision round reads the tick once; a round that finds
            // the slot disconnected reports the moment of the round before.
            std::uint32_t roundTick = lastRecv + phase;
            std::optional<std::uint32_t> closedAt;
            m_tick = [&] {
                if (!closedAt && Slot(0).IsConnected() == 0)
                    closedAt = roundTick - 3000;
                const std::uint32_t now = roundTick;
                roundTick += 3000;
                return now;
            };
            ASSERT_TRUE(peer->WaitForClose());
            ASSERT_TRUE(WaitUntil([&] { return closedAt.has_value(); }));
            const std::uint32_t silence = *closedAt - lastRecv;
            EXPECT_GT(silence, 20000u);
            EXPECT_LE(silence, 23000u);
            EXPECT_LT(silence - 3000u, 20001u) << "the round before was already past the limit";

            m_tick = [this] { return m_dwNow; };
            m_pLink->ReleaseSlot(0);
            m_log.Take();
        }
    }
}
