// SPDX-License-Identifier: GPL-3.0-or-later
#include "event_wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void DrainEvents()
{
    // Bounded, so that a timer of 0 ms that always starts again cannot hang the test.
    constexpr int kMaxPasses = 10000;
    QAbstractEventDispatcher* pDispatcher = QAbstractEventDispatcher::instance();
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        QCoreApplication::sendPostedEvents();
        if (!pDispatcher)
            return;
        // A pass may only have found the next thing to do: idle twice in a row.
        if (!pDispatcher->processEvents(QEventLoop::AllEvents) && !pDispatcher->processEvents(QEventLoop::AllEvents))
            return;
    }
}

void PumpEvents(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}
