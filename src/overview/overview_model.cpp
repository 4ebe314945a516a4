// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/overview_model.h"

#include "devlink/device_text.h"
#include "devlink/window_messages.h"
#include "platform/core/calendar_text.h"
#include "platform/core/item_roles.h"
#include "platform/core/visible_text.h"

#include <algorithm>
#include <limits>

namespace {

// Holds an overview's rows as finished texts and sort keys and serves them to views as a table.
// One device of the source becomes one row; later calls find rows by MAC text, change them in
// place and tell the views. m_firstRowOf maps each MAC to the first row that has it and must
// follow m_rows through every insertion and removal. The time away is not stored but worked out
// when asked for, so views show it move on only after RefreshAwayTimes.
constexpr const char* kAllDevicesHeadings[] = {"Group", "Lost Since", "Away For", "Collector"};
constexpr const char* kConnectedText = "connected";
constexpr const char* kCollectorOfflineText = "collector offline";

quint32 IpKey(const std::uint8_t ip[4])
{
    // The first byte ends up highest, so keys sort as addresses do: bytes 1, 2, 3, 4 give
    // 0x01020304. Widening to unsigned before the shift keeps a first byte of 128 or more out of
    // an int's sign bit.
    return (quint32(ip[0]) << 24) | (quint32(ip[1]) << 16) | (quint32(ip[2]) << 8) | quint32(ip[3]);
}

} // namespace

COverviewModel::COverviewModel(const IDeviceSource& source, Scope scope, QObject* pParent)
    : QAbstractTableModel(pParent), m_source(source), m_scope(scope)
{
}

COverviewModel::~COverviewModel() = default;

// MakeRow asks this source, so rows made before the call keep the times they have.
void COverviewModel::SetLostTimeSource(std::function<QDateTime(const QByteArray&)> source)
{
    m_lostTime = std::move(source);
}

COverviewModel::Row COverviewModel::MakeRow(const SourceDevice& device) const
{
    const DeviceInfo& info = device.info;
    Row row;
    row.mac = MacText(info);
    const auto texts = DeviceRowTexts(info, device.nActivePorts);
    std::copy(texts.begin(), texts.end(), row.texts.begin());
    // The extra columns are filled in either scope; columnCount decides whether they show.
    row.texts[kOverviewGroupColumn] = DisplayText(FieldBytes(info.group, kNameWidth));
    row.texts[kOverviewCollectorColumn] = VisibleText(device.strCollector);
    row.ipKey = IpKey(info.ip);
    // A start time that has no calendar text sorts before every real one.
    const auto start = static_cast<std::int32_t>(info.startingTime);
    // A value with bit 31 set turns negative in the cast and gets -1, below 0, the smallest key of
    // a real time.
    row.startKey = start < 0 ? -1 : qint64(start);
    row.activePorts = device.nActivePorts;
    // The image and the collector flag must be set before SetLastSeen, which chooses its case by
    // them.
    row.image = device.IsConnected() ? kImageConnected : kImageDisconnected;
    row.strCollector = device.strCollector;
    row.bCollectorOffline = device.state == SourceDeviceState::CollectorOffline;
    if (device.IsConnected()) {
        SetLastSeen(row, {});
    } else {
        // The history's time where it knows one, else the source's.
        const QDateTime kept = m_lostTime ? m_lostTime(row.mac) : QDateTime();
        SetLastSeen(row, kept.isValid() ? kept : device.lostSince);
    }
    return row;
}

// Sets the text and its sort key together. Ascending, rows without a known time come first with
// the smallest key, then older times before newer ones, then connected rows with the largest key.
void COverviewModel::SetLastSeen(Row& row, const QDateTime& when) const
{
    if (row.image == kImageConnected) {
        row.texts[kOverviewLastSeenColumn] = QString::fromLatin1(kConnectedText);
        row.lastSeenKey = std::numeric_limits<qint64>::max();
    } else if (row.bCollectorOffline) {
        // Its own state is not known: it is not counted as lost.
        row.texts[kOverviewLastSeenColumn] = QString::fromLatin1(kCollectorOfflineText);
        row.lastSeenKey = when.isValid() ? when.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    } else if (when.isValid()) {
        row.texts[kOverviewLastSeenColumn] = QString::fromLatin1(CalendarText(when.toLocalTime()));
        row.lastSeenKey = when.toMSecsSinceEpoch();
    } else {
        row.texts[kOverviewLastSeenColumn].clear();
        row.lastSeenKey = std::numeric_limits<qint64>::min();
    }
}

// Appending does not look for the MAC, so one MAC may have several rows. Otherwise the first row
// with that MAC is replaced; its MAC is unchanged, so the index still holds.
void COverviewModel::InsertDevice(bool bAppend, DeviceKey key)
{
    const std::optional<SourceDevice> device = m_source.Device(key);
    if (!device)
        return;
    Row row = MakeRow(*device);
    if (!bAppend) {
        if (const int nFound = FindRowByMac(row.mac); nFound >= 0) {
            m_rows[std::size_t(nFound)] = std::move(row);
            EmitRowChanged(nFound);
            return;
        }
    }
    const int nRow = int(m_rows.size());
    beginInsertRows({}, nRow, nRow);
    // A MAC that is there already keeps its entry, which must go on naming the first row.
    if (!m_firstRowOf.contains(row.mac))
        m_firstRowOf.insert(row.mac, nRow);
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void COverviewModel::OnActivePortsChanged(int nColumn, DeviceKey key)
{
    if (nColumn < 0 || nColumn >= kOverviewColumnCount)
        return;
    const std::optional<SourceDevice> device = m_source.Device(key);
    if (!device)
        return;
    const int nRow = FindRowByMac(MacText(device->info));
    if (nRow < 0)
        return;
    Row& row = m_rows[std::size_t(nRow)];
    row.texts[std::size_t(nColumn)] = QString::number(device->nActivePorts);
    // The count is written as text to whichever column was asked for, but the sort key belongs to
    // the ports column alone.
    if (nColumn == kActivePortsColumn)
        row.activePorts = device->nActivePorts;
    Q_EMIT dataChanged(index(nRow, nColumn), index(nRow, nColumn));
}

void COverviewModel::DeleteFirstItemWithMac(const QByteArray& macText)
{
    const int nRow = FindRowByMac(macText);
    if (nRow < 0)
        return;
    beginRemoveRows({}, nRow, nRow);
    m_rows.erase(m_rows.begin() + nRow);
    // Rows below moved up: the index is made again (removals are rare).
    m_firstRowOf.clear();
    // Runs from the bottom up so that the topmost row wins: for a MAC in rows 4 and 1, the entry 4
    // is replaced by 1.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i)
        m_firstRowOf.insert(m_rows[std::size_t(i)].mac, i);
    endRemoveRows();
}

// Changes each row with this MAC, but just its image; the last seen text and key stay as they are,
// unlike in MarkLost.
void COverviewModel::SetImageForMac(const QByteArray& macText, int nImage)
{
    for (int nRow = FindRowByMac(macText); nRow >= 0; nRow = FindRowByMac(macText, nRow + 1)) {
        m_rows[std::size_t(nRow)].image = nImage;
        Q_EMIT dataChanged(index(nRow, 0), index(nRow, 0), {kImageIndexRole, Qt::DecorationRole});
    }
}

void COverviewModel::MarkLost(const QByteArray& macText, const QDateTime& when)
{
    for (int nRow = FindRowByMac(macText); nRow >= 0; nRow = FindRowByMac(macText, nRow + 1)) {
        Row& row = m_rows[std::size_t(nRow)];
        // Both fields are set before SetLastSeen, which would otherwise still write "connected" or
        // "collector offline".
        row.image = kImageDisconnected;
        row.bCollectorOffline = false;
        SetLastSeen(row, when);
        EmitRowChanged(nRow);
    }
}

// From the start, the index answers at once; from a later row, the rows are walked. Callers step
// through duplicates by passing the last hit plus one, until -1.
int COverviewModel::FindRowByMac(const QByteArray& macText, int nStart) const
{
    if (nStart <= 0)
        return m_firstRowOf.value(macText, -1);
    for (int i = nStart; i < int(m_rows.size()); ++i) {
        if (m_rows[std::size_t(i)].mac == macText)
            return i;
    }
    return -1;
}

QByteArray COverviewModel::MacOfRow(int nRow) const
{
    return nRow >= 0 && nRow < int(m_rows.size()) ? m_rows[std::size_t(nRow)].mac : QByteArray();
}

int COverviewModel::ImageOfRow(int nRow) const
{
    return nRow >= 0 && nRow < int(m_rows.size()) ? m_rows[std::size_t(nRow)].image : -1;
}

bool COverviewModel::HasCollectors() const
{
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const Row& row) { return !row.texts[kOverviewCollectorColumn].isEmpty(); });
}

QString COverviewModel::TextOf(int nRow, int nColumn) const
{
    if (nRow < 0 || nRow >= int(m_rows.size()) || nColumn < 0 || nColumn >= columnCount())
        return {};
    const Row& row = m_rows[std::size_t(nRow)];
    return nColumn == kOverviewAwayColumn ? AwayText(row) : row.texts[std::size_t(nColumn)];
}

void COverviewModel::EmitRowChanged(int nRow)
{
    Q_EMIT dataChanged(index(nRow, 0), index(nRow, columnCount() - 1));
}

int COverviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int COverviewModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_scope == Scope::AllDevices ? kAllDevicesColumnCount : kOverviewColumnCount;
}

QString COverviewModel::AwayText(const Row& row) const
{
    // These rows have no time away to show. With the smallest key, the subtraction below would
    // also overflow.
    if (row.image == kImageConnected || row.bCollectorOffline || row.lastSeenKey == std::numeric_limits<qint64>::min())
        return {};
    return DurationText(m_now().toMSecsSinceEpoch() - row.lastSeenKey);
}

void COverviewModel::RefreshAwayTimes()
{
    // The group scope has no such column, and without rows the last index would be row -1.
    if (m_scope == Scope::AllDevices && !m_rows.empty())
        Q_EMIT dataChanged(index(0, kOverviewAwayColumn), index(int(m_rows.size()) - 1, kOverviewAwayColumn));
}

QVariant COverviewModel::SortKey(const Row& row, int nColumn) const
{
    switch (nColumn) {
    case 2: return row.ipKey;
    case 4: return row.startKey;
    // Sorted as a number, 9 comes before 10; as text, "10" would come first.
    case kActivePortsColumn: return row.activePorts;
    case kMacColumn: return row.texts[std::size_t(nColumn)];
    // Ascending: lost longest ago (away longest) first, connected last.
    case kOverviewLastSeenColumn:
    case kOverviewAwayColumn: return row.lastSeenKey;
    default: return row.texts[std::size_t(nColumn)].toCaseFolded();
    }
}

QVariant COverviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= columnCount())
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return TextOf(index.row(), index.column());
    case kExportTextRole:
        // The two extreme keys are marks and not times, so they are kept out of the conversion. A
        // row whose collector is offline does export its time if one is known, although its cell
        // shows no time.
        if (index.column() == kOverviewLastSeenColumn && row.image != kImageConnected
            && row.lastSeenKey != std::numeric_limits<qint64>::min())
            return ExportTimeText(QDateTime::fromMSecsSinceEpoch(row.lastSeenKey));
        return {};
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case Qt::ToolTipRole:
        return row.strCollector.isEmpty() ? QVariant()
                                          : QVariant(QStringLiteral("Collector: ") + VisibleText(row.strCollector));
    case kImageIndexRole: return index.column() == 0 ? QVariant(row.image) : QVariant();
    case kSortKeyRole: return SortKey(row, index.column());
    default: return {};
    }
}

QVariant COverviewModel::headerData(int nSection, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || nSection < 0 || nSection >= columnCount())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (nSection < kOverviewColumnCount)
        return QString::fromLatin1(kOverviewColumns[std::size_t(nSection)].szHeading);
    // The extra headings count from the first column after the common ones, so that column gets
    // "Group". Their order must follow the numbering of the extra columns.
    return QString::fromLatin1(kAllDevicesHeadings[nSection - kOverviewColumnCount]);
}
