// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The slots whose connections reported bytes, handed to the link in the
// order they were reported, outside the socket set's notification. One
// queued call takes up every slot reported before it runs, so a pass of
// the socket set that finds many connections readable costs one posted
// event and one wake-up of the event loop instead of one per connection.
// A slot is queued at most once; one reported again while its own receive
// runs a nested message loop is queued again and handed over as usual
// (the link decides what such a receive does).

#include <QObject>
#include <functional>
#include <vector>

class CReceiveQueue {
public:
    // `context` is the object the queued call runs for; it outlives the queue.
    CReceiveQueue(QObject& context, int nSlots, std::function<void(int)> handle);
    void Add(int nSlot);

private:
    void Post();
    void Run();

    QObject& m_context;
    std::function<void(int)> m_handle;
    // A ring of at most one entry per slot.
    std::vector<int> m_ring;
    std::vector<bool> m_queued;
    std::size_t m_nHead = 0;
    std::size_t m_nCount = 0;
    bool m_bPosted = false;
};
