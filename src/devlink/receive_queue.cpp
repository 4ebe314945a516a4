// SPDX-License-Identifier: GPL-3.0-or-later
#include "devlink/receive_queue.h"

#include <utility>

CReceiveQueue::CReceiveQueue(QObject& context, int nSlots, std::function<void(int)> handle)
    : m_context(context), m_handle(std::move(handle)), m_ring(std::size_t(nSlots)), m_queued(std::size_t(nSlots))
{
}

void CReceiveQueue::Add(int nSlot)
{
    if (nSlot < 0 || std::size_t(nSlot) >= m_queued.size() || m_queued[std::size_t(nSlot)])
        return;
    m_queued[std::size_t(nSlot)] = true;
    m_ring[(m_nHead + m_nCount) % m_ring.size()] = nSlot;
    ++m_nCount;
    Post();
}

void CReceiveQueue::Post()
{
    if (std::exchange(m_bPosted, true))
        return;
    QMetaObject::invokeMethod(
        &m_context, [this] { Run(); }, Qt::QueuedConnection);
}

void CReceiveQueue::Run()
{
    m_bPosted = false;
    // Only the slots queued before this call: those added while it runs
    // (a handler's nested loop, a receive taken up again) wait for the next
    // call, so other events get their turn. A nested loop may run such a
    // call and take slots off the ring meanwhile.
    for (std::size_t nLeft = m_nCount; nLeft > 0 && m_nCount > 0; --nLeft) {
        const int nSlot = m_ring[m_nHead];
        m_nHead = (m_nHead + 1) % m_ring.size();
        --m_nCount;
        m_queued[std::size_t(nSlot)] = false;
        m_handle(nSlot);
    }
    if (m_nCount > 0)
        Post();
}
