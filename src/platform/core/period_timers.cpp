// SPDX-License-Identifier: GPL-3.0-or-later
#include "period_timers.h"

#include <algorithm>
#include <climits>
#include <utility>

CPeriodTimers::CPeriodTimers(int count, int periodMs, Callback callback, Now now)
    : m_period(std::chrono::milliseconds(std::max(periodMs, 0))),
      m_callback(std::move(callback)),
      m_now(now ? std::move(now) : Now(Clock::now)),
      m_deadlines(std::size_t(std::max(count, 0)))
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire 5 % early or late.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { RunDue(); });
}

CPeriodTimers::~CPeriodTimers()
{
    *m_pAlive = false;
}

void CPeriodTimers::Start(int index)
{
    if (!IsIndex(index))
        return;
    const Clock::time_point now = m_now();
    Deadline& deadline = m_deadlines[std::size_t(index)];
    if (!deadline.bActive)
        ++m_nActiveCount;
    deadline.bActive = true;
    deadline.due = now + m_period;
    ++deadline.serial;
    // A later deadline than the one set waits for that one's pass.
    if (!m_timer.isActive() || deadline.due < m_armedDue)
        ArmFor(deadline.due, now);
}

void CPeriodTimers::Stop(int index)
{
    if (!IsIndex(index) || !m_deadlines[std::size_t(index)].bActive)
        return;
    Deadline& deadline = m_deadlines[std::size_t(index)];
    deadline.bActive = false;
    ++deadline.serial;
    // Otherwise the timer stays set: a pass that finds nothing due sets it again.
    if (--m_nActiveCount == 0)
        m_timer.stop();
}

bool CPeriodTimers::IsActive(int index) const
{
    return IsIndex(index) && m_deadlines[std::size_t(index)].bActive;
}

void CPeriodTimers::RunDue()
{
    const Clock::time_point now = m_now();
    struct Due {
        Clock::time_point due;
        int index;
        std::uint32_t serial;
    };
    std::vector<Due> due;
    for (int k = 0; k < Count(); ++k) {
        const Deadline& deadline = m_deadlines[std::size_t(k)];
        if (deadline.bActive && deadline.due <= now)
            due.push_back({deadline.due, k, 0});
    }
    std::sort(due.begin(), due.end(),
              [](const Due& a, const Due& b) { return a.due != b.due ? a.due < b.due : a.index < b.index; });
    // Every period found ended moves on before any callback runs, and the
    // timer is set for what comes next: a nested event loop in a callback
    // still sees the other deadlines come due.
    for (Due& entry : due) {
        Deadline& deadline = m_deadlines[std::size_t(entry.index)];
        deadline.due += m_period;
        if (deadline.due < now)
            deadline.due = now + m_period;
        entry.serial = ++deadline.serial;
    }
    ArmEarliest(now);

    const std::shared_ptr<bool> pAlive = m_pAlive;
    for (const Due& entry : due) {
        const Deadline& deadline = m_deadlines[std::size_t(entry.index)];
        // Skipped when an earlier callback stopped or restarted it, or a
        // nested pass already called back for it.
        if (!deadline.bActive || deadline.serial != entry.serial)
            continue;
        m_callback(entry.index);
        if (!*pAlive)
            return;
    }
}

void CPeriodTimers::ArmEarliest(Clock::time_point now)
{
    const Deadline* pEarliest = nullptr;
    for (const Deadline& deadline : m_deadlines) {
        if (deadline.bActive && (!pEarliest || deadline.due < pEarliest->due))
            pEarliest = &deadline;
    }
    if (pEarliest)
        ArmFor(pEarliest->due, now);
    else
        m_timer.stop();
}

void CPeriodTimers::ArmFor(Clock::time_point due, Clock::time_point now)
{
    // Rounded up: the timer never ends before the deadline it is set for.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
    m_timer.start(int(std::clamp<decltype(wait)>(wait, 0, INT_MAX)));
    m_armedDue = due;
}
