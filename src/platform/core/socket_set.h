// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sockets of one thread in a single epoll set, watched by one socket
// notifier: each pass of the event loop then polls one descriptor instead
// of one per connection, which is what a console with 256 devices would
// otherwise pay on every wake-up. A socket is reported once when it becomes
// readable and then stays quiet until it is watched again, so a peer's
// hang-up does not keep waking the loop while its owner has not read yet.

#include <QHash>
#include <functional>
#include <memory>

class QSocketNotifier;

class CSocketSet {
public:
    // A socket joins the thread's set watched, and leaves it when closed;
    // the set exists while it has sockets.
    static void Join(int hSocket, std::function<void()> onReady);
    static void Leave(int hSocket);
    static void SetWatching(int hSocket, bool bWatching);
    // Reports, until turned off, when the socket can take more bytes.
    static void SetWriteWatch(int hSocket, std::function<void()> onWritable);

private:
    CSocketSet();
    ~CSocketSet();
    struct Entry {
        std::function<void()> onReady;
        std::function<void()> onWritable; // empty: not watched for writing
        bool bArmed = false;
    };
    void Watch(int hSocket, bool bWatching);
    void Arm(int hSocket, const Entry& entry);
    void OnReady();

    int m_hEpoll = -1;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    QHash<int, Entry> m_entries;
    bool m_bDispatching = false;
    bool m_bReleased = false;
};
