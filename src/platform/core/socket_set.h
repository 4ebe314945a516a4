// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sockets of one thread in a single epoll set, watched by one socket
// notifier: each pass of the event loop then polls one descriptor instead
// of one per connection, which is what a console with 256 devices would
// otherwise pay on every wake-up. A socket is reported once when it becomes
// readable and then stays quiet until it is watched again, so a peer's
// hang-up does not keep waking the loop while its owner has not read yet.
//
// A busy socket, one reported again soon after its last report, can be
// watched "paced": it is armed at the set's next pace tick, which comes
// every kPaceMs for all such sockets at once. A peer that sends many small
// pieces (a serial port's bytes as they come) is then read in a few batches
// a second instead of waking the loop for every piece, and any number of
// busy peers add no more than one wake-up per tick.
//
// A pass that finds many sockets ready at once (a flood from many peers)
// leaves the set unwatched for kBusyHoldMs: the next pass then takes more
// bytes per socket, and the thread sleeps and wakes a few hundred times a
// second instead of thousands, each wake-up costing a context switch.

#include <QHash>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;

class CSocketSet {
public:
    // A socket joins the thread's set watched, and leaves it when closed;
    // the set exists while it has sockets. False, with errno set, when the
    // set cannot be made or cannot take the socket: it is not watched then.
    static bool Join(int hSocket, std::function<void()> onReady);
    static void Leave(int hSocket);
    static void SetWatching(int hSocket, bool bWatching);
    // Watches the socket again: at once when it is not busy, else at the
    // next pace tick.
    static void SetWatchingPaced(int hSocket);
    static constexpr int kPaceMs = 100;
    static constexpr int kBusyPassSockets = 8;
    static constexpr int kBusyHoldMs = 1;
    // Reports, until turned off, when the socket can take more bytes.
    static void SetWriteWatch(int hSocket, std::function<void()> onWritable);

private:
    using Clock = std::chrono::steady_clock;
    CSocketSet();
    ~CSocketSet();
    struct Entry {
        std::function<void()> onReady;
        std::function<void()> onWritable; // empty: not watched for writing
        bool bArmed = false;
        bool bPaced = false; // armed at the next pace tick
        Clock::time_point lastReadReport;
        Clock::time_point previousReadReport;
    };
    static void ReleaseIfEmpty();
    void Watch(int hSocket, bool bWatching);
    void WatchPaced(int hSocket);
    void Arm(int hSocket, const Entry& entry);
    void OnReady();
    void OnPaceTimer();

    int m_hEpoll = -1;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    QHash<int, Entry> m_entries;
    QTimer m_paceTimer;
    QTimer m_busyHoldTimer;
    int m_nPaced = 0;
    bool m_bDispatching = false;
    bool m_bReleased = false;
};
