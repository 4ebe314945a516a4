// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Admission and deadlines of HTTP connections. A total and a per-address
// limit, where a new client takes the place of the oldest connection still
// waiting for its request (an idle keep-alive or a slow-loris), so idle
// connections cannot lock scrapes out; and deadlines for the request header
// and the answer, so a trickle of bytes cannot hold a connection forever.

#include <QByteArray>
#include <QtGlobal>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct HttpLimits {
    int nTotal = 1024;
    int nPerAddress = 64;
    qint64 headerMs = 10000; // from the connection or the previous answer to a full request header
    qint64 answerMs = 60000; // from the request to the answer's last byte
};

class CHttpConnectionGuard {
public:
    using Id = const void*;

    explicit CHttpConnectionGuard(HttpLimits limits) : m_limits(limits) {}

    // Whether a client from address (its raw IP bytes) may connect now; the
    // connections in toShut must be shut to make room for it.
    bool Admit(const QByteArray& address, std::vector<int>& toShut);
    void Opened(Id id, int fd, const QByteArray& address, qint64 nowMs);
    void RequestStarted(Id id, qint64 nowMs);
    void RequestEnded(Id id, qint64 nowMs);
    void Closed(Id id);
    // The descriptors of connections past their deadline, not given out before.
    std::vector<int> Expired(qint64 nowMs);
    int OpenCount() const { return int(m_connections.size()); }

private:
    struct Entry {
        int fd = -1;
        QByteArray address;
        std::uint64_t nSerial = 0; // orders the eviction: the oldest waiting goes first
        qint64 deadlineMs = 0;
        bool bAnswering = false;
        bool bShut = false;
    };
    // The oldest connection waiting for a request, among those of address
    // (every address when empty); null when none.
    Entry* OldestWaiting(const QByteArray& address);
    bool MakeRoom(const QByteArray& address, int nLimit, int nInUse, std::vector<int>& toShut);

    HttpLimits m_limits;
    std::unordered_map<Id, Entry> m_connections;
    std::uint64_t m_nNextSerial = 0;
};
