// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/device_event_record.h"

#include "devlink/device_text.h"

#include <QList>
#include <cstring>

namespace {

// Converts device events and device identities to store rows and back. A stored event has a single
// detail field whose meaning depends on the kind, so the switch in StoredEventOf and the one in
// DeviceEventOf must stay mirror images: a kind added to one needs the same encoding in the other.
// This table holds the refusal reasons that DeviceEventOf can recognise by name; a reason absent
// from it leaves the event's refusal at its initial value.
const RefusalReason kReasons[] = {RefusalReason::Full, RefusalReason::Access, RefusalReason::IdentifyTimeout};

QDateTime TimeOf(qint64 ms)
{
    // The row counts milliseconds in UTC; only the presentation changes to local time, so
    // converting back gives the same number.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime();
}

void CopyField(char* field, const QByteArray& bytes)
{
    // Clearing first fills the rest of the field with NULs after a short text; a longer one is cut
    // at kNameWidth bytes.
    std::memset(field, 0, kNameWidth);
    std::memcpy(field, bytes.constData(), std::size_t(qMin<qsizetype>(bytes.size(), kNameWidth)));
}

} // namespace

std::optional<StoredEvent> StoredEventOf(const DeviceEvent& event)
{
    // A history keeps what happened to a device, not every repeated identity.
    if (event.kind == DeviceEventKind::Updated || event.kind == DeviceEventKind::ActivePorts)
        return std::nullopt;
    StoredEvent stored;
    stored.timeMs = event.time.toMSecsSinceEpoch();
    stored.kind = DeviceEventKindName(event.kind);
    stored.mac = event.mac;
    stored.name = event.name;
    stored.group = event.group;
    stored.ip = event.ip;
    stored.peer = event.peer;
    switch (event.kind) {
    case DeviceEventKind::DuplicateMac: stored.detail = event.earlierPeer.toLatin1(); break;
    case DeviceEventKind::GroupChanged:
    case DeviceEventKind::AddressChanged: stored.detail = event.previous; break;
    case DeviceEventKind::DemonStatus:
        // Two numbers share the field with a space between: port 3 with status 1 is stored as "3
        // 1".
        stored.detail = QByteArray::number(event.nPort) + ' ' + QByteArray::number(event.demonStatus);
        break;
    case DeviceEventKind::Refused: stored.detail = RefusalReasonName(event.refusal); break;
    case DeviceEventKind::MacChanged: stored.detail = event.previous; break;
    // The reason is free text, so it goes through UTF-8 and not Latin-1 like the peer address
    // above.
    case DeviceEventKind::Evicted:
    case DeviceEventKind::Removed:
    case DeviceEventKind::Command: stored.detail = event.reason.toUtf8(); break;
    default: break;
    }
    return stored;
}

std::optional<DeviceEvent> DeviceEventOf(const StoredEvent& stored)
{
    const std::optional<DeviceEventKind> kind = DeviceEventKindNamed(stored.kind);
    if (!kind)
        return std::nullopt;
    DeviceEvent event;
    event.kind = *kind;
    event.time = TimeOf(stored.timeMs);
    event.mac = stored.mac;
    event.name = stored.name;
    event.group = stored.group;
    event.ip = stored.ip;
    event.peer = stored.peer;
    switch (event.kind) {
    case DeviceEventKind::DuplicateMac: event.earlierPeer = QString::fromLatin1(stored.detail); break;
    case DeviceEventKind::GroupChanged:
    case DeviceEventKind::AddressChanged: event.previous = stored.detail; break;
    case DeviceEventKind::DemonStatus: {
        const QList<QByteArray> parts = stored.detail.split(' ');
        // "3 1" gives port 3 and status 1. value() returns an empty array for a part that is not
        // there, so a short detail reads as 0 instead of going out of bounds.
        event.nPort = parts.value(0).toInt();
        event.demonStatus = std::uint8_t(parts.value(1).toUInt());
        break;
    }
    case DeviceEventKind::Refused:
        for (RefusalReason reason : kReasons) {
            if (stored.detail == RefusalReasonName(reason))
                event.refusal = reason;
        }
        break;
    case DeviceEventKind::MacChanged: event.previous = stored.detail; break;
    case DeviceEventKind::Evicted:
    case DeviceEventKind::Removed:
    case DeviceEventKind::Command: event.reason = QString::fromUtf8(stored.detail); break;
    default: break;
    }
    return event;
}

RegistryDevice RegistryDeviceOf(const DeviceInfo& info)
{
    RegistryDevice device;
    device.mac = MacText(info);
    device.name = FieldBytes(info.name, kNameWidth);
    device.group = FieldBytes(info.group, kNameWidth);
    device.location = FieldBytes(info.location, kNameWidth);
    device.ip = IpText(info.ip);
    device.nPortCount = info.portCount;
    device.dwStartingTime = info.startingTime;
    return device;
}

std::optional<DeviceInfo> DeviceInfoOf(const RegistryDevice& device)
{
    // Zeroed first, so the fields a registry row does not carry are 0.
    DeviceInfo info{};
    if (!ParseMacText(device.mac, info.mac) || !ParseIpText(device.ip, info.ip))
        return std::nullopt;
    CopyField(info.name, device.name);
    CopyField(info.group, device.group);
    CopyField(info.location, device.location);
    // Bounded before the narrowing cast, because a stored 300 would otherwise wrap to 44.
    info.portCount = std::uint8_t(qBound(0, device.nPortCount, kMaxPorts));
    info.startingTime = device.dwStartingTime;
    return info;
}
