// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-off of reported receives to the link: later, in report order,
// once per slot, and on through a handler's nested event loop.

#include "devlink/receive_queue.h"
#include "support/event_wait.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ReceiveQueue, SlotsAreHandedOverLaterInReportOrderOncePerSlot)
{
    QObject context;
    std::vector<int> handled;
    CReceiveQueue queue(context, 8, [&](int nSlot) { handled.push_back(nSlot); });
    for (int nSlot : {5, 2, 5, 7, 2, -1, 8})
        queue.Add(nSlot);
    EXPECT_TRUE(handled.empty()) << "never inside the report";
    DrainEvents();
    EXPECT_EQ(handled, (std::vector<int>{5, 2, 7}));
    // Handed over, a slot can be queued again.
    queue.Add(2);
    DrainEvents();
    EXPECT_EQ(handled, (std::vector<int>{5, 2, 7, 2}));
}

TEST(ReceiveQueue, SlotsReportedDuringANestedLoopAreHandedOverInIt)
{
    // A handler shows a message box: slots queued behind it and slots
    // reported meanwhile are read while the box is open, not after it.
    QObject context;
    std::vector<int> handled;
    std::vector<int> handledInside;
    CReceiveQueue* pQueue = nullptr;
    CReceiveQueue queue(context, 8, [&](int nSlot) {
        handled.push_back(nSlot);
        if (nSlot != 1)
            return;
        pQueue->Add(4);
        QEventLoop nested;
        QTimer::singleShot(50, &nested, &QEventLoop::quit);
        nested.exec();
        handledInside = handled;
    });
    pQueue = &queue;
    queue.Add(1);
    queue.Add(3);
    DrainEvents();
    EXPECT_EQ(handledInside, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(handled, (std::vector<int>{1, 3, 4}));
}

} // namespace
