// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the port windows take from outside besides the device link: how long
// the "Log Start..." notice stays and the clock of the demon log. Tests
// shorten the one and set the other.

#include <QDateTime>
#include <functional>

struct PortOptions {
    int nLogNoticeMs = 1000;
    // Local time; empty: the system clock.
    std::function<QDateTime()> now;
};
