// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JSON payloads of the fleet broker's topics, made from plain values.
// Everything is UTF-8 JSON: device texts are decoded as the console shows
// them (UTF-8 where valid, else Latin-1) and escaped, times are RFC 3339
// with their offset, MACs as the console shows them.

#include "devlink/counter_totals.h"
#include "devlink/device_events.h"
#include "devlink/wire.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// "2026-03-01T14:30:05.250+01:00": the moment in its own offset.
QString Rfc3339Text(const QDateTime& time);

struct CollectorStatus {
    QString strVersion;
    int nSlots = 0;
    QDateTime started;
};
QByteArray OnlineStatusPayload(const CollectorStatus& status);
// What the broker publishes for a collector that went away (its last will).
QByteArray OfflineStatusPayload();

struct DeviceState {
    const DeviceInfo* pInfo = nullptr;
    int nActivePorts = 0;
    bool bConnected = false;
    QString strPeer;     // "a.b.c.d:port"; empty when not connected
    QDateTime lastSeen;  // invalid: nothing seen yet
    QDateTime lostSince; // invalid: not lost
};
QByteArray DevicePayload(const DeviceState& device);

struct PortState {
    int nPort = 0;                       // from 1
    const PortConfig* pConfig = nullptr; // null: no settings known
    bool bKnown = false;                 // a status report has come since the device connected
    std::uint8_t demonStatus = 0;
    PortTotals counters; // 64-bit totals with the device's wraps added
    // Bytes per second since the report before; negative: not known yet.
    double dTxRate = -1;
    double dRxRate = -1;
};
QByteArray PortPayload(const PortState& port);

QByteArray EventPayload(const DeviceEvent& event);
// An event the collector itself adds: a reset it carried out.
QByteArray ResetDoneEventPayload(const QDateTime& time, const QByteArray& macText, int nPort);

// The reply to a command: {"result":"done"} or
// {"result":"refused","reason":...}.
QByteArray ReplyPayload(bool bDone, const QString& strReason = {});

// {"holder":"<who>"} keeps a DataScope lease; "release":true ends it now.
struct LeaseRequest {
    QString strHolder;
    bool bRelease = false;
};
std::optional<LeaseRequest> ParseLeasePayload(const QByteArray& payload);
