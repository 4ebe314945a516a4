// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/socket_set.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>
#include <utility>

namespace {
thread_local CSocketSet* t_pSet = nullptr;
} // namespace

bool CSocketSet::Join(int hSocket, std::function<void()> onReady)
{
    if (!t_pSet) {
        auto* pSet = new CSocketSet;
        if (pSet->m_hEpoll < 0) {
            // No descriptor left, say: the next socket tries again.
            const int nError = errno;
            delete pSet;
            errno = nError;
            return false;
        }
        t_pSet = pSet;
    }
    t_pSet->m_bReleased = false;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.fd = hSocket;
    if (::epoll_ctl(t_pSet->m_hEpoll, EPOLL_CTL_ADD, hSocket, &event) != 0) {
        const int nError = errno;
        ReleaseIfEmpty();
        errno = nError;
        return false;
    }
    Entry entry;
    entry.onReady = std::move(onReady);
    entry.bArmed = true;
    t_pSet->m_entries.insert(hSocket, std::move(entry));
    return true;
}

void CSocketSet::Leave(int hSocket)
{
    if (!t_pSet)
        return;
    const auto it = t_pSet->m_entries.constFind(hSocket);
    if (it != t_pSet->m_entries.cend()) {
        t_pSet->m_nPaced -= it->bPaced ? 1 : 0;
        t_pSet->m_entries.erase(it);
        ::epoll_ctl(t_pSet->m_hEpoll, EPOLL_CTL_DEL, hSocket, nullptr);
    }
    ReleaseIfEmpty();
}

void CSocketSet::ReleaseIfEmpty()
{
    if (!t_pSet->m_entries.isEmpty())
        return;
    // The last socket may go inside a notification: the set goes after it.
    if (t_pSet->m_bDispatching) {
        t_pSet->m_bReleased = true;
        return;
    }
    delete t_pSet;
    t_pSet = nullptr;
}

void CSocketSet::SetWatching(int hSocket, bool bWatching)
{
    if (t_pSet)
        t_pSet->Watch(hSocket, bWatching);
}

void CSocketSet::SetWatchingPaced(int hSocket)
{
    if (t_pSet)
        t_pSet->WatchPaced(hSocket);
}

void CSocketSet::SetWriteWatch(int hSocket, std::function<void()> onWritable)
{
    if (!t_pSet)
        return;
    auto it = t_pSet->m_entries.find(hSocket);
    if (it == t_pSet->m_entries.end() || (!it->onWritable && !onWritable))
        return;
    it->onWritable = std::move(onWritable);
    t_pSet->Arm(hSocket, *it);
}

CSocketSet::CSocketSet() : m_hEpoll(::epoll_create1(EPOLL_CLOEXEC))
{
    if (m_hEpoll < 0)
        return;
    m_pNotifier = std::make_unique<QSocketNotifier>(m_hEpoll, QSocketNotifier::Read);
    QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, [this] { OnReady(); });
    m_paceTimer.setSingleShot(true);
    m_paceTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_paceTimer, &QTimer::timeout, [this] { OnPaceTimer(); });
    m_busyHoldTimer.setSingleShot(true);
    m_busyHoldTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_busyHoldTimer, &QTimer::timeout, [this] { m_pNotifier->setEnabled(true); });
}

CSocketSet::~CSocketSet()
{
    m_pNotifier.reset();
    if (m_hEpoll >= 0)
        ::close(m_hEpoll);
}

void CSocketSet::Watch(int hSocket, bool bWatching)
{
    auto it = m_entries.find(hSocket);
    if (it == m_entries.end())
        return;
    if (std::exchange(it->bPaced, false))
        --m_nPaced;
    if (it->bArmed == bWatching)
        return;
    it->bArmed = bWatching;
    Arm(hSocket, *it);
}

void CSocketSet::WatchPaced(int hSocket)
{
    auto it = m_entries.find(hSocket);
    if (it == m_entries.end() || it->bArmed || it->bPaced)
        return;
    // Reports come a pace apart at most while the socket is read at the
    // ticks; one that came sooner than two paces after the one before
    // belongs to a stream.
    const bool bBusy = it->lastReadReport - it->previousReadReport < 2 * std::chrono::milliseconds(kPaceMs);
    if (!bBusy) {
        Watch(hSocket, true);
        return;
    }
    it->bPaced = true;
    ++m_nPaced;
    if (!m_paceTimer.isActive()) {
        // The ticks stand on a fixed grid, so they are shared however the
        // sockets' reads fall.
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch());
        m_paceTimer.start(int(kPaceMs - now.count() % kPaceMs));
    }
}

void CSocketSet::OnPaceTimer()
{
    for (auto it = m_entries.begin(); m_nPaced > 0 && it != m_entries.end(); ++it) {
        if (!it->bPaced)
            continue;
        it->bPaced = false;
        --m_nPaced;
        it->bArmed = true;
        Arm(it.key(), *it);
    }
}

void CSocketSet::Arm(int hSocket, const Entry& entry)
{
    // One-shot: a report disarms the socket in the kernel; arming it again
    // is one call. Disarmed, not even a peer's hang-up wakes the loop.
    epoll_event event{};
    event.events = EPOLLONESHOT | (entry.bArmed ? EPOLLIN : 0u) | (entry.onWritable ? EPOLLOUT : 0u);
    event.data.fd = hSocket;
    ::epoll_ctl(m_hEpoll, EPOLL_CTL_MOD, hSocket, &event);
}

void CSocketSet::OnReady()
{
    epoll_event events[64];
    const int n = ::epoll_wait(m_hEpoll, events, 64, 0);
    m_bDispatching = true;
    for (int k = 0; k < n; ++k) {
        // A socket closed by an earlier notification of this pass is gone
        // from the map.
        const int hSocket = events[k].data.fd;
        auto it = m_entries.find(hSocket);
        if (it == m_entries.end())
            continue;
        // The kernel disarmed both directions with this report.
        const bool bReadReport = it->bArmed && (events[k].events & (EPOLLIN | EPOLLHUP | EPOLLERR));
        const bool bWriteReport = it->onWritable && (events[k].events & (EPOLLOUT | EPOLLHUP | EPOLLERR));
        if (bWriteReport) {
            const std::function<void()> onWritable = it->onWritable;
            onWritable();
            it = m_entries.find(hSocket);
            if (it == m_entries.end())
                continue;
        }
        if (bReadReport) {
            it->bArmed = false;
            it->previousReadReport = std::exchange(it->lastReadReport, Clock::now());
            const std::function<void()> onReady = it->onReady;
            onReady();
            it = m_entries.find(hSocket);
            if (it == m_entries.end())
                continue;
        }
        // Whatever is still wanted is armed again.
        if (it->bArmed || it->onWritable)
            Arm(hSocket, *it);
    }
    m_bDispatching = false;
    if (m_bReleased) {
        // The notifier is inside its own signal: it goes with the next pass.
        m_pNotifier->setEnabled(false);
        m_pNotifier.release()->deleteLater();
        t_pSet = nullptr;
        delete this;
        return;
    }
    if (n >= kBusyPassSockets) {
        m_pNotifier->setEnabled(false);
        m_busyHoldTimer.start(kBusyHoldMs);
    }
}
