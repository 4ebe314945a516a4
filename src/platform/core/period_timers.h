// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Many independent periodic deadlines of one period, driven by a single
// precise single-shot QTimer set to the earliest one. Every running Qt timer
// lengthens the list the event loop walks on each timer start and each
// activation in the thread; hundreds of them make every timer slow.
// Each deadline keeps its period like a repeating precise QTimer: the next
// one is due a period after the previous one (no drift), and a period missed
// while the loop was blocked fires once, the next then a period later.

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CPeriodTimers final {
public:
    // Called with the index whose period ended. It may start and stop any
    // index, itself included, and run a nested event loop.
    using Callback = std::function<void(int index)>;
    using Clock = std::chrono::steady_clock;
    // The time deadlines are measured on; tests drive their own.
    using Now = std::function<Clock::time_point()>;

    CPeriodTimers(int count, int periodMs, Callback callback, Now now = Clock::now);
    ~CPeriodTimers();
    CPeriodTimers(const CPeriodTimers&) = delete;
    CPeriodTimers& operator=(const CPeriodTimers&) = delete;

    int Count() const { return int(m_deadlines.size()); }
    // Due one period from now; an index already running starts over.
    // Indexes outside [0, Count()) are ignored.
    void Start(int index);
    void Stop(int index);
    bool IsActive(int index) const;
    // Calls back for every deadline due by the clock now. The timer runs it
    // when the earliest deadline comes; the owner of a driven clock runs it
    // after moving the clock.
    void RunDue();

private:
    struct Deadline {
        Clock::time_point due;
        // Changes with every start, stop and period end, so a pass calls
        // back only for the deadline it found due.
        std::uint32_t serial = 0;
        bool bActive = false;
    };

    bool IsIndex(int index) const { return index >= 0 && index < Count(); }
    // Sets the timer to the earliest active deadline; stops it when none is.
    void ArmEarliest(Clock::time_point now);
    void ArmFor(Clock::time_point due, Clock::time_point now);

    Clock::duration m_period;
    Callback m_callback;
    Now m_now;
    std::vector<Deadline> m_deadlines;
    int m_nActiveCount = 0;
    QTimer m_timer;
    // What the timer is set for, while it runs.
    Clock::time_point m_armedDue;
    // Cleared on destruction: a callback that destroyed the object ends the pass.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};
