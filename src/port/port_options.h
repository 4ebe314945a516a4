// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the port windows take from outside besides the device link: how long
// the "Log Start..." notice stays, the clock of the demon log and the stop
// state. Tests shorten the one and set the others.

#include "platform/core/stop_signals.h"

#include <QDateTime>
#include <functional>

struct PortOptions {
    int nLogNoticeMs = 1000;
    // Local time; empty: the system clock.
    std::function<QDateTime()> now;
    // Asked before a message: a stop asks nothing.
    const IStopState* pStop = &ProcessStopState();
};
