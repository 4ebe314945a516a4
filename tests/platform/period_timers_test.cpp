// SPDX-License-Identifier: GPL-3.0-or-later
// Periodic deadlines on one timer: each index keeps its own period, never
// fires early, and a callback may start or stop any index while a pass runs.

#include "platform/core/period_timers.h"
#include "support/event_wait.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kPeriodMs = 150;
constexpr int kCount = 4;

class CPeriodTimersTest : public ::testing::Test {
protected:
    CPeriodTimersTest() { m_clock.start(); }

    int Fired(int index) const { return int(std::count(m_fired.begin(), m_fired.end(), index)); }
    // When the index fired for the nth time (from 1), on the test's clock.
    qint64 FiredAt(int index, int nth) const
    {
        for (std::size_t k = 0; k < m_fired.size(); ++k) {
            if (m_fired[k] == index && --nth == 0)
                return m_firedAt[k];
        }
        return -1;
    }
    // Blocks the event loop, so that what falls due meanwhile is handled in one pass.
    static void Block(int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }

    QElapsedTimer m_clock;
    std::vector<int> m_fired;
    std::vector<qint64> m_firedAt;
    std::function<void(int)> m_onFire;
    std::unique_ptr<CPeriodTimers> m_pTimers = std::make_unique<CPeriodTimers>(kCount, kPeriodMs, [this](int index) {
        m_fired.push_back(index);
        m_firedAt.push_back(m_clock.elapsed());
        if (m_onFire)
            m_onFire(index);
    });
};

} // namespace

TEST_F(CPeriodTimersTest, IndexesFireInTheirOrderEveryPeriodNeverEarly)
{
    const int order[] = {2, 0, 1};
    qint64 startedAt[kCount] = {};
    for (int index : order) {
        startedAt[index] = m_clock.elapsed();
        m_pTimers->Start(index);
        PumpEvents(kPeriodMs / 3);
    }
    ASSERT_TRUE(WaitUntil([&] { return m_fired.size() >= 9; }));
    EXPECT_EQ(std::vector<int>(m_fired.begin(), m_fired.begin() + 9), (std::vector<int>{2, 0, 1, 2, 0, 1, 2, 0, 1}));
    EXPECT_EQ(Fired(3), 0);
    for (int index : order) {
        for (int nth = 1; nth <= 3; ++nth)
            EXPECT_GE(FiredAt(index, nth), startedAt[index] + nth * kPeriodMs) << index << " early, time " << nth;
    }
}

TEST_F(CPeriodTimersTest, StoppedAndOutOfRangeIndexesNeverFire)
{
    m_pTimers->Start(0);
    m_pTimers->Start(1);
    m_pTimers->Stop(1);
    for (int index : {-1, kCount, 1000}) {
        m_pTimers->Start(index);
        m_pTimers->Stop(index);
        EXPECT_FALSE(m_pTimers->IsActive(index));
    }
    EXPECT_TRUE(m_pTimers->IsActive(0));
    EXPECT_FALSE(m_pTimers->IsActive(1));
    ASSERT_TRUE(WaitUntil([&] { return Fired(0) >= 3; }));
    EXPECT_EQ(Fired(1), 0);
    m_pTimers->Stop(0);
    const int before = Fired(0);
    PumpEvents(2 * kPeriodMs);
    EXPECT_EQ(Fired(0), before);
}

TEST_F(CPeriodTimersTest, StartRestartsThePeriod)
{
    m_pTimers->Start(0);
    m_pTimers->Start(1);
    qint64 restartedAt = 0;
    // Restarted at a third of the period while the other index fires twice.
    while (Fired(1) < 2) {
        ASSERT_LT(m_clock.elapsed(), 20 * kPeriodMs) << "the other index does not fire";
        restartedAt = m_clock.elapsed();
        m_pTimers->Start(0);
        PumpEvents(kPeriodMs / 3);
    }
    EXPECT_EQ(Fired(0), 0);
    ASSERT_TRUE(WaitUntil([&] { return Fired(0) == 1; }));
    EXPECT_GE(FiredAt(0, 1), restartedAt + kPeriodMs);
}

// A period that ended long ago fires once, and the next one is a whole
// period after that, as with a repeating precise timer.
TEST_F(CPeriodTimersTest, LatePeriodFiresOnceNotInABurst)
{
    m_pTimers->Start(0);
    Block(3 * kPeriodMs + kPeriodMs / 2);
    const qint64 unblockedAt = m_clock.elapsed();
    DrainEvents();
    EXPECT_EQ(Fired(0), 1);
    ASSERT_TRUE(WaitUntil([&] { return Fired(0) == 2; }));
    EXPECT_GE(FiredAt(0, 2), unblockedAt + kPeriodMs);
}

// A wake half a period late does not move the next deadline: it stays a
// whole number of periods after the start.
TEST_F(CPeriodTimersTest, LateWakeDoesNotShiftTheNextPeriod)
{
    // Longer, so that only a stall of half of it upsets the test.
    constexpr int kLongMs = 400;
    int fired = 0;
    CPeriodTimers timers(1, kLongMs, [&](int) { ++fired; });
    timers.Start(0);
    QElapsedTimer sinceStart;
    sinceStart.start();
    Block(kLongMs + kLongMs / 2);
    DrainEvents();
    ASSERT_EQ(fired, 1);
    // Past the second period, before a period after the late wake.
    Block(std::max(0, int(2 * kLongMs + kLongMs / 4 - sinceStart.elapsed())));
    DrainEvents();
    EXPECT_EQ(fired, 2);
}

// Indexes 0 and 1 end their periods in the same pass, 0 first; 0's first
// callback stops or restarts the target.
TEST_F(CPeriodTimersTest, CallbackStartsOrStopsIndexesOfTheSamePass)
{
    struct Case {
        const char* name;
        int target;
        bool bStop;
        std::vector<int> pass; // what the pass calls back for
    };
    const Case cases[] = {
        {"stops the next one", 1, true, {0}},
        {"restarts the next one", 1, false, {0}},
        {"stops itself", 0, true, {0, 1}},
        {"restarts itself", 0, false, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_fired.clear();
        m_firedAt.clear();
        bool bDone = false;
        m_onFire = [&](int index) {
            if (index != 0 || bDone)
                return;
            bDone = true;
            if (c.bStop)
                m_pTimers->Stop(c.target);
            else
                m_pTimers->Start(c.target);
        };
        m_pTimers->Start(0);
        m_pTimers->Start(1);
        Block(kPeriodMs + kPeriodMs / 2);
        DrainEvents();
        EXPECT_EQ(m_fired, c.pass);
        EXPECT_EQ(m_pTimers->IsActive(c.target), !c.bStop);

        const int other = 1 - c.target;
        const int targetBefore = Fired(c.target);
        ASSERT_TRUE(WaitUntil([&] { return Fired(other) >= 3; }));
        if (c.bStop)
            EXPECT_EQ(Fired(c.target), targetBefore);
        else
            EXPECT_TRUE(WaitUntil([&] { return Fired(c.target) >= targetBefore + 1; }));
        m_pTimers->Stop(0);
        m_pTimers->Stop(1);
    }
}

// A callback that waits in a nested event loop still sees the other
// indexes come due.
TEST_F(CPeriodTimersTest, OthersFireDuringANestedLoopOfACallback)
{
    bool bNestedSawOther = false;
    m_onFire = [&](int index) {
        if (index == 0 && Fired(0) == 1)
            bNestedSawOther = WaitUntil([&] { return Fired(1) >= 1; });
    };
    m_pTimers->Start(0);
    PumpEvents(kPeriodMs / 3);
    m_pTimers->Start(1);
    ASSERT_TRUE(WaitUntil([&] { return Fired(0) >= 2; }));
    EXPECT_TRUE(bNestedSawOther);
}

TEST_F(CPeriodTimersTest, CallbackMayDestroyTheTimers)
{
    m_onFire = [&](int) { m_pTimers.reset(); };
    m_pTimers->Start(0);
    m_pTimers->Start(1);
    Block(kPeriodMs + kPeriodMs / 2);
    DrainEvents();
    EXPECT_EQ(m_fired, std::vector<int>{0});
}

// On a clock the test moves: which index is due, in which order, and when
// the next period of each ends, without waiting for any real time.
TEST(PeriodTimersDriven, DeadlinesFollowTheClockTheyAreGiven)
{
    using Clock = CPeriodTimers::Clock;
    Clock::time_point now{};
    std::vector<int> fired;
    CPeriodTimers timers(
        kCount, kPeriodMs, [&](int index) { fired.push_back(index); }, [&] { return now; });
    const auto advance = [&](int ms) {
        now += std::chrono::milliseconds(ms);
        timers.RunDue();
    };
    timers.Start(2);
    advance(50);
    timers.Start(0);
    advance(50);
    timers.Start(1);
    advance(kPeriodMs - 100 - 1);
    EXPECT_TRUE(fired.empty()) << "a deadline came early";
    advance(1);
    EXPECT_EQ(fired, std::vector<int>{2});
    advance(100);
    EXPECT_EQ(fired, (std::vector<int>{2, 0, 1}));
    // A blocked loop that missed several periods fires once, then a period later.
    fired.clear();
    advance(5 * kPeriodMs);
    EXPECT_EQ(fired, (std::vector<int>{2, 0, 1}));
    fired.clear();
    advance(kPeriodMs - 1);
    EXPECT_TRUE(fired.empty());
    // All three were set a period after that late pass: due together, by index.
    advance(1);
    EXPECT_EQ(fired, (std::vector<int>{0, 1, 2}));
    timers.Stop(0);
    fired.clear();
    advance(kPeriodMs);
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
}
