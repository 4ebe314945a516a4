// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The collectors' payloads as a console reads them, parsed strictly: a
// message that is too large, not a JSON object, or whose fields have the
// wrong type or an impossible value is refused as a whole, so nothing half
// understood reaches the fleet's state.

#include "devlink/counter_totals.h"
#include "devlink/device_events.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// Larger state or event messages are refused unread.
inline constexpr qsizetype kMaxStatePayload = 16 * 1024;

struct FleetCollectorStatus {
    bool bOnline = false;
    QString strVersion;
    int nSlots = 0;
    QDateTime started;
};

struct FleetDeviceInfo {
    QByteArray macText;
    QString strName;
    QString strGroup;
    QString strLocation;
    QString strIp;
    QString strModel;
    int nPorts = 0;
    int nActivePorts = 0;
    QDateTime startingTime;
    bool bConnected = false;
    QString strPeer;
    QDateTime lastSeen;
    QDateTime lostSince;
    bool operator==(const FleetDeviceInfo&) const = default;
};

struct FleetPortSettings {
    QString strName;
    QString strType;
    QString strProtocol;
    QString strRemote;
    qint64 nSpeed = 0;
    QString strData;
    QString strParity;
    QString strStop;
    bool operator==(const FleetPortSettings&) const = default;
};

enum class DemonState { Unknown, Disabled, Terminated, Started };

struct FleetPortInfo {
    int nPort = 0;
    DemonState demon = DemonState::Unknown;
    bool bHasSettings = false;
    FleetPortSettings settings;
    bool bHasCounters = false; // false until the collector had a status report
    PortTotals counters;
    double dTxRate = -1; // bytes per second; negative: not known
    double dRxRate = -1;
};

// An event as a collector tells it; a reset it carried out comes as a
// Command event naming the port.
struct FleetEvent {
    QString strCollector;
    DeviceEvent event;
};

std::optional<FleetCollectorStatus> ParseStatusPayload(const QByteArray& payload);
// macText: the device the topic names; the payload must name the same.
std::optional<FleetDeviceInfo> ParseDevicePayload(const QByteArray& payload, const QByteArray& macText);
std::optional<FleetPortInfo> ParsePortPayload(const QByteArray& payload, int nPort);
std::optional<FleetEvent> ParseEventPayload(const QByteArray& payload, const QString& strCollector);

struct FleetReply {
    bool bDone = false;
    QString strReason;
};
std::optional<FleetReply> ParseReplyPayload(const QByteArray& payload);

// The demon status byte a device reports for the state (0 disabled,
// 1 terminated, 2 started); unknown gives 0.
std::uint8_t DemonStatusByte(DemonState state);

// Larger scope/records messages are refused unread.
inline constexpr qsizetype kMaxRecordsPayload = 1024 * 1024;
// The complete records at the start of a scope/records message, each in the
// capture file's layout (8-byte head, then its data), in order; a record cut
// short and whatever follows it are left out (bDamaged then true).
QByteArray CompleteScopeRecords(const QByteArray& payload, bool& bDamaged);
