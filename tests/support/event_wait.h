// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Waiting in tests: on a condition with a deadline, never for a fixed time.

#include <functional>

// Runs the event loop until the condition holds; false when the time is up first.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
// Runs the event loop until nothing is left to do now: posted events are
// delivered and ready sockets and due timers handled, again and again, until
// a pass finds nothing. For "nothing happens" checks: what the code under
// test has set going has then had its turn, without waiting for a time.
void DrainEvents();
// Runs the event loop for the given time. Only for what has no condition to
// wait on (a peer process that must be given the chance to act).
void PumpEvents(int ms);

// QTRY_-style checks for GoogleTest: the condition is retried while the
// event loop runs, up to 5 s; the failure names the condition.
#define EXPECT_EVENTUALLY(condition) \
    EXPECT_TRUE(WaitUntil([&] { return bool(condition); })) << "never held: " #condition
#define ASSERT_EVENTUALLY(condition) \
    ASSERT_TRUE(WaitUntil([&] { return bool(condition); })) << "never held: " #condition
