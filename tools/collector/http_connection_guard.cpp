// SPDX-License-Identifier: GPL-3.0-or-later
#include "http_connection_guard.h"

// Scans the whole map for the lowest serial, since an unordered_map has no order of age. Entries
// marked bShut remain in the map until Closed and are passed over, so MakeRoom cannot pick one
// twice; an entry that is answering is never picked.
CHttpConnectionGuard::Entry* CHttpConnectionGuard::OldestWaiting(const QByteArray& address)
{
    Entry* oldest = nullptr;
    for (auto& [id, entry] : m_connections) {
        if (entry.bShut || entry.bAnswering || (!address.isEmpty() && entry.address != address))
            continue;
        if (!oldest || entry.nSerial < oldest->nSerial)
            oldest = &entry;
    }
    return oldest;
}

// Frees places until one more connection fits: with nInUse 64 and nLimit 64 one victim goes and
// the count ends at 63. On false, victims marked earlier in the loop remain in toShut, and the
// caller still has to shut them.
bool CHttpConnectionGuard::MakeRoom(const QByteArray& address, int nLimit, int nInUse, std::vector<int>& toShut)
{
    for (; nInUse >= nLimit; --nInUse) {
        Entry* victim = OldestWaiting(address);
        if (!victim)
            return false;
        victim->bShut = true;
        toShut.push_back(victim->fd);
    }
    return true;
}

bool CHttpConnectionGuard::Admit(const QByteArray& address, std::vector<int>& toShut)
{
    int nTotal = 0;
    int nSame = 0;
    for (const auto& [id, entry] : m_connections) {
        if (entry.bShut)
            continue;
        ++nTotal;
        nSame += entry.address == address ? 1 : 0;
    }
    const std::size_t nBefore = toShut.size();
    if (!MakeRoom(address, m_limits.nPerAddress, nSame, toShut)) {
        return false;
    }
    // Victims of the per-address step also leave the total: 1024 open with one shut gives 1023, so
    // the second step evicts nobody.
    nTotal -= int(toShut.size() - nBefore);
    return MakeRoom({}, m_limits.nTotal, nTotal, toShut);
}

void CHttpConnectionGuard::Opened(Id id, int fd, const QByteArray& address, qint64 nowMs)
{
    m_connections[id] = Entry{fd, address, m_nNextSerial++, nowMs + m_limits.headerMs, false, false};
}

void CHttpConnectionGuard::RequestStarted(Id id, qint64 nowMs)
{
    const auto it = m_connections.find(id);
    // A repeated start must not push the answer's deadline back.
    if (it == m_connections.end() || it->second.bAnswering)
        return;
    it->second.bAnswering = true;
    it->second.deadlineMs = nowMs + m_limits.answerMs;
}

void CHttpConnectionGuard::RequestEnded(Id id, qint64 nowMs)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    it->second.bAnswering = false;
    it->second.deadlineMs = nowMs + m_limits.headerMs;
}

void CHttpConnectionGuard::Closed(Id id)
{
    m_connections.erase(id);
}

std::vector<int> CHttpConnectionGuard::Expired(qint64 nowMs)
{
    std::vector<int> fds;
    for (auto& [id, entry] : m_connections) {
        if (!entry.bShut && nowMs >= entry.deadlineMs) {
            // Marking the entry keeps the next call from returning its descriptor again.
            entry.bShut = true;
            fds.push_back(entry.fd);
        }
    }
    return fds;
}
