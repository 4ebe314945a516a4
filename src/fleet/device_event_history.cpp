// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet/device_event_history.h"

#include "devlink/device_text.h"
#include "platform/core/calendar_text.h"
#include "platform/core/item_roles.h"
#include "platform/core/visible_text.h"

namespace {

// Keeps device events in a deque with the newest at row 0 and serves them as a flat, read-only
// table. Record first settles what an event means by looking its MAC up among the remembered
// losses, then hands it to Keep, which drops the oldest row when full and puts the new one in
// front. The details text is built once on entry, while the other cells are made from the event on
// each request. The loss table and the rows share one capacity but are trimmed separately, so a
// loss can be remembered after its row is gone.
constexpr const char* kHeadings[kEventColumnCount] = {"Time",  "Device",  "MAC Address", "IP Address",
                                                      "Event", "Details", "Collector"};

// Turns a status byte into words for Details: port 3 with status 2 reads "P3 Started". Values
// above 2 share the default text.
QString DemonWord(std::uint8_t status)
{
    switch (status) {
    case 0: return QStringLiteral("Port Disabled");
    case 1: return QStringLiteral("Terminated");
    case 2: return QStringLiteral("Started");
    default: return QStringLiteral("Unknown Event");
    }
}

} // namespace

// Also used for the refusal notices, so both places word a reason alike. None gives an empty
// string.
QString RefusalText(RefusalReason reason)
{
    switch (reason) {
    case RefusalReason::Full: return QStringLiteral("every slot holds a connected device");
    case RefusalReason::Access: return QStringLiteral("not in Accept devices from");
    case RefusalReason::IdentifyTimeout: return QStringLiteral("never identified itself");
    case RefusalReason::None: break;
    }
    return {};
}


// A capacity of zero or less becomes 1. Keep relies on this: with 0 it would try to remove the
// last row of an empty deque.
CDeviceEventHistory::CDeviceEventHistory(int nCapacity, QObject* pParent)
    : QAbstractTableModel(pParent), m_nCapacity(std::max(1, nCapacity))
{
}

// The kinds turned away here are the ones for which EventWord has no word. Record still returns
// such events to its caller.
bool CDeviceEventHistory::IsListed(DeviceEventKind kind)
{
    return kind != DeviceEventKind::Updated && kind != DeviceEventKind::ActivePorts;
}

DeviceEvent CDeviceEventHistory::Record(const DeviceEvent& original)
{
    DeviceEvent event = original;
    switch (event.kind) {
    case DeviceEventKind::Lost:
        // A second loss of the same MAC overwrites the first time, so the table grows only with
        // new devices.
        m_lostAt.insert(event.mac, event.time);
        // Devices that never came back are remembered as long as the
        // events are; the earliest loss goes first.
        if (m_lostAt.size() > m_nCapacity) {
            // With a capacity of 2 and losses at 10:00, 10:05 and 10:10, the third insert makes
            // the size 3 and the 10:00 entry is erased. The full scan runs only on an insert that
            // goes over the capacity.
            auto oldest = m_lostAt.begin();
            for (auto it = m_lostAt.begin(); it != m_lostAt.end(); ++it) {
                if (it.value() < oldest.value())
                    oldest = it;
            }
            m_lostAt.erase(oldest);
        }
        break;
    case DeviceEventKind::Connected:
        // With "Auto Delete" a lost device's slot is freed: it comes back as new.
        if (m_lostAt.contains(event.mac)) {
            // take() reads and forgets the loss in one step, so a further Connected from the same
            // MAC stays Connected.
            event.kind = DeviceEventKind::Returned;
            event.lostSince = m_lostAt.take(event.mac);
        }
        break;
    // With no loss remembered, take() gives an invalid time, and Details then leaves out the
    // "after" part.
    case DeviceEventKind::Returned: event.lostSince = m_lostAt.take(event.mac); break;
    // The device is evidently connected, so an earlier loss must not turn its next Connected into
    // a Returned.
    case DeviceEventKind::DuplicateMac: m_lostAt.remove(event.mac); break;
    default: break;
    }
    Keep(event);
    return event;
}

void CDeviceEventHistory::Keep(const DeviceEvent& event)
{
    if (!IsListed(event.kind))
        return;
    // The oldest goes before the newest comes: a full history never holds
    // more than its capacity, not even while a view counts the new row.
    if (int(m_entries.size()) >= m_nCapacity) {
        const int nLast = int(m_entries.size()) - 1;
        beginRemoveRows({}, nLast, nLast);
        // The collector count is corrected while the entry still exists and before endRemoveRows
        // tells the listeners, because the filter reads HasCollectors from that signal.
        m_nFromCollectors -= m_entries.back().event.strCollector.isEmpty() ? 0 : 1;
        m_entries.pop_back();
        endRemoveRows();
    }
    beginInsertRows({}, 0, 0);
    // Inserting at the front shifts every existing row down by one, so a row number is good only
    // until the next insert.
    m_entries.push_front(Entry{event, Details(event)});
    m_nFromCollectors += event.strCollector.isEmpty() ? 0 : 1;
    endInsertRows();
}

// The key is compared byte for byte, so the MAC must be written just as the events write it.
QDateTime CDeviceEventHistory::LostTime(const QByteArray& macText) const
{
    return m_lostAt.value(macText);
}

QString CDeviceEventHistory::EventWord(DeviceEventKind kind)
{
    switch (kind) {
    case DeviceEventKind::Connected: return QStringLiteral("Connected");
    case DeviceEventKind::Returned: return QStringLiteral("Returned");
    case DeviceEventKind::DuplicateMac: return QStringLiteral("MAC on second connection");
    case DeviceEventKind::Lost: return QStringLiteral("Lost");
    case DeviceEventKind::GroupChanged: return QStringLiteral("Group changed");
    case DeviceEventKind::AddressChanged: return QStringLiteral("Address changed");
    case DeviceEventKind::DemonStatus: return QStringLiteral("Demon status");
    case DeviceEventKind::Refused: return QStringLiteral("Refused");
    case DeviceEventKind::Evicted: return QStringLiteral("Slot reclaimed");
    case DeviceEventKind::Removed: return QStringLiteral("Removed");
    case DeviceEventKind::MacChanged: return QStringLiteral("MAC changed");
    case DeviceEventKind::Command: return QStringLiteral("Command");
    case DeviceEventKind::Updated:
    case DeviceEventKind::ActivePorts: break;
    }
    return {};
}

QString CDeviceEventHistory::Details(const DeviceEvent& event)
{
    switch (event.kind) {
    case DeviceEventKind::Connected:
        return event.peer.isEmpty() ? QString() : QStringLiteral("from %1").arg(event.peer);
    case DeviceEventKind::Returned: {
        QString details = event.peer.isEmpty() ? QString() : QStringLiteral("from %1").arg(event.peer);
        // The time away needs both ends. With a peer and both times the text reads "from ...,
        // after ..."; without a peer only the "after" part remains.
        if (event.lostSince.isValid() && event.time.isValid()) {
            const QString away = QStringLiteral("after %1").arg(DurationText(event.lostSince.msecsTo(event.time)));
            details = details.isEmpty() ? away : details + QStringLiteral(", ") + away;
        }
        return details;
    }
    case DeviceEventKind::Lost: // "collector offline" for a broker's device whose collector went
    case DeviceEventKind::Evicted:
    case DeviceEventKind::Removed:
    case DeviceEventKind::Command: return event.reason;
    case DeviceEventKind::MacChanged:
        return QStringLiteral("%1 -> %2").arg(QString::fromLatin1(event.previous), QString::fromLatin1(event.mac));
    case DeviceEventKind::DuplicateMac:
        // Both peers are filled in by one arg() call, so a percent sign in the first is not taken
        // for a placeholder of the second.
        return QStringLiteral("now from %1; the connection from %2 was closed")
            .arg(event.peer.isEmpty() ? QStringLiteral("?") : event.peer,
                 event.earlierPeer.isEmpty() ? QStringLiteral("?") : event.earlierPeer);
    case DeviceEventKind::GroupChanged:
        return QStringLiteral("%1 -> %2").arg(DisplayText(event.previous), DisplayText(event.group));
    case DeviceEventKind::AddressChanged:
        return QStringLiteral("%1 -> %2").arg(QString::fromLatin1(event.previous), QString::fromLatin1(event.ip));
    case DeviceEventKind::DemonStatus:
        return QStringLiteral("P%1 %2").arg(event.nPort).arg(DemonWord(event.demonStatus));
    case DeviceEventKind::Refused:
        return QStringLiteral("from %1: %2")
            .arg(event.peer.isEmpty() ? QStringLiteral("?") : event.peer, RefusalText(event.refusal));
    default: return {};
    }
}

QString CDeviceEventHistory::Text(int nRow, int nColumn) const
{
    // Rows outside the list give an empty text, so callers need not check the range first. EventAt
    // throws instead.
    if (nRow < 0 || nRow >= int(m_entries.size()))
        return {};
    const Entry& entry = m_entries[std::size_t(nRow)];
    const DeviceEvent& event = entry.event;
    switch (nColumn) {
    case kEventColumnTime: return event.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case kEventColumnDevice: return DisplayText(event.name);
    case kEventColumnMac: return QString::fromLatin1(event.mac);
    case kEventColumnIp: return QString::fromLatin1(event.ip);
    case kEventColumnEvent: return EventWord(event.kind);
    case kEventColumnDetails: return entry.details;
    case kEventColumnCollector: return VisibleText(event.strCollector);
    default: return {};
    }
}

int CDeviceEventHistory::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children. A tree view asks this for its rows and
    // must get 0.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int CDeviceEventHistory::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kEventColumnCount;
}

QVariant CDeviceEventHistory::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Only the time column has a separate export form. This branch reads the entry directly,
    // without Text and its range check, so it tests the row itself.
    if (role == kExportTextRole && index.column() == kEventColumnTime && index.row() < int(m_entries.size()))
        return ExportTimeText(m_entries[std::size_t(index.row())].event.time);
    if (role != Qt::DisplayRole)
        return {};
    return Text(index.row(), index.column());
}

QVariant CDeviceEventHistory::headerData(int nSection, Qt::Orientation orientation, int role) const
{
    // The section is checked before it indexes kHeadings. Vertical headers get nothing.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || nSection < 0 || nSection >= kEventColumnCount)
        return {};
    return QString::fromLatin1(kHeadings[nSection]);
}
