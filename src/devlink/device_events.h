// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What happened to a device, as the device link tells its observers (the
// event history, the all-devices list, the desktop notices): a value with
// the device's identity at that moment, so an observer needs no slot.

#include "devlink/device_key.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

enum class DeviceEventKind {
    Connected,      // the first DeviceInfo of a new connection
    Returned,       // a device that had lost its connection is back
    DuplicateMac,   // its MAC came on a second connection; the earlier one was closed
    Lost,           // the connection was lost
    GroupChanged,   // a DeviceInfo on the same connection named another group
    AddressChanged, // ... or another IP address
    Updated,        // a DeviceInfo on the same connection changed neither
    ActivePorts,    // the count of active ports changed
    DemonStatus,    // a port's demon status changed (while its ports are watched)
    Refused,        // a connection was turned away (why: refusal); it had no device
    Evicted,        // a lost device's slot was given to a new connection
    Removed,        // a lost device was dropped from the console's lists
    MacChanged,     // a DeviceInfo on the same connection named another MAC
    Command,        // the user sent a command to the device (reason tells which)
};

enum class RefusalReason {
    None,
    Full,            // every slot held a connected device
    Access,          // the peer is not in "Accept devices from"
    IdentifyTimeout, // connected but never sent its identity
};

// The kind as a word for other programs and files ("connected", "lost",
// "duplicate_mac", "refused", ...), and the kind a word names.
const char* DeviceEventKindName(DeviceEventKind kind);
std::optional<DeviceEventKind> DeviceEventKindNamed(const QByteArray& word);

// The reason as a metric label and a stored word: "full", "access", "identify_timeout".
inline const char* RefusalReasonName(RefusalReason reason)
{
    switch (reason) {
    case RefusalReason::Full: return "full";
    case RefusalReason::Access: return "access";
    case RefusalReason::IdentifyTimeout: return "identify_timeout";
    case RefusalReason::None: break;
    }
    return "";
}

struct DeviceEvent {
    DeviceEventKind kind = DeviceEventKind::Updated;
    QDateTime time;
    int nSlot = -1;
    // The device as its source names it; empty for a refusal.
    DeviceKey key;
    // The collector the device comes from; empty for the local link.
    QString strCollector;
    QByteArray mac;   // MacText
    QByteArray name;  // device bytes
    QByteArray group; // device bytes
    QByteArray ip;    // "%d.%d.%d.%d"
    // Group or address before a change.
    QByteArray previous;
    // The connection's peer ("a.b.c.d:port"); for DuplicateMac also the
    // earlier connection's.
    QString peer;
    QString earlierPeer;
    int nPort = 0;
    std::uint8_t demonStatus = 0;
    RefusalReason refusal = RefusalReason::None;
    // Why a slot was reclaimed or a device removed; what a command did.
    QString reason;
    // For Returned: when the device was lost, where the history knows it.
    QDateTime lostSince;
};
