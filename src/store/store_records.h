// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of the device store: a device of the registry and a device
// event. Device texts are kept as the device sent them (bytes); times are
// milliseconds since 1970 UTC.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdint>

struct RegistryDevice {
    QByteArray mac; // "00-90-e8-00-00-01", the key
    QByteArray name;
    QByteArray group;
    QByteArray location;
    QByteArray ip; // "a.b.c.d"
    int nPortCount = 0;
    std::uint32_t dwStartingTime = 0;
    bool bConnected = false;
    qint64 lastSeenMs = 0;  // 0: nothing seen yet
    qint64 lostSinceMs = 0; // 0: not lost
};

struct StoredEvent {
    qint64 timeMs = 0;
    QByteArray kind; // "connected", "lost", "returned", "duplicate_mac", "refused", ...
    QByteArray mac;  // empty for a connection that had no device (a refusal)
    QByteArray name;
    QByteArray group;
    QByteArray ip;
    QString peer;      // "a.b.c.d:port" or "[v6]:port"
    QByteArray detail; // what completes the kind: a refusal's reason, the earlier peer, ...
};

// Which events a query returns: from <= time < to.
struct EventQuery {
    qint64 fromMs = 0;
    qint64 toMs = 0;
    int nLimit = 10000;
    bool bNewestFirst = true;
};
