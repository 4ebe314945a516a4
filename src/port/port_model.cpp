// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/port_model.h"

#include "devlink/device_source.h"
#include "devlink/device_text.h"
#include "platform/core/item_roles.h"

#include <algorithm>
#include <chrono>

namespace {

// Holds one row per port of a device and serves it to the views through Qt's table model calls.
// Refill makes the rows from the source's configuration records, UpdatePortStatuses feeds later
// reports into them, and data works out texts, sort keys and images when asked. A row is found by
// port number minus 1, so the rows must stay in port order. CPortColumnsModel splits this one
// table into two lists by column. The headings stand in the order of PortModelColumn.
constexpr const char* kHeadings[kPortModelColumnCount] = {
    "Port", "Tx Bytes", "Rx Bytes", "Rx Parity", "Rx Framing", "Rx Overrun", "Tx/s",   "Rx/s", "New Errors",
    "Name", "Type",     "Protocol", "Remote IP", "Speed",      "Data",       "Parity", "Stop",
};

} // namespace

void CPortModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void CPortModel::Refill(const IDeviceSource& source, DeviceKey key)
{
    beginResetModel();
    m_rows.clear();
    const DeviceInfo* pInfo = source.InfoOf(key);
    const int nPorts = pInfo ? std::min(int(pInfo->portCount), kMaxPorts) : 0;
    for (int n = 0; n < nPorts; ++n) {
        const PortConfig* pConfig = source.PortConfigOf(key, n);
        // The first port without a record ends the table. Skipping it would move the later rows
        // up, and row n would no longer be port n + 1.
        if (!pConfig)
            break;
        Row row;
        row.settings = MakeSettingsRowTexts(*pConfig);
        m_rows.push_back(std::move(row));
    }
    endResetModel();
}

CPortModel::StatusUpdate CPortModel::UpdatePortStatuses(const IDeviceSource& source, DeviceKey key,
                                                        std::span<const PortReport> reports)
{
    StatusUpdate update;
    const DeviceInfo* pInfo = source.InfoOf(key);
    if (!pInfo)
        return update;
    const int nRows = std::min(int(m_rows.size()), kMaxPorts);
    const std::int64_t nNowMs = m_nowMs();
    std::array<std::uint8_t, kMaxPorts> runStatus; // read only for the ports in update.taken
    // Start values that the first row taken replaces; if no report finds a row, nLast stays -1 and
    // no signal goes out.
    int nFirst = nRows;
    int nLast = -1;
    bool bImages = false;
    for (const PortReport& report : reports) {
        const int nRow = report.nPort - 1;
        if (nRow < 0 || nRow >= nRows)
            continue;
        const PortMask bit = PortBit(report.nPort);
        // The source is asked only for a port's first report in the run, and must still hold the
        // status from before it, or the change would be missed. If it holds 1 and the reports say
        // 2, 2, 1, the changes are 2 and 1: the second 2 is compared with the first.
        const std::uint8_t before = (update.taken & bit) ? runStatus[std::size_t(nRow)]
                                                         : source.PortDemonStatus(key, nRow);
        runStatus[std::size_t(nRow)] = report.demonStatus;
        update.taken |= bit;
        Row& row = m_rows[std::size_t(nRow)];
        if (report.demonStatus != before) {
            row.image = StatusImage(report.demonStatus);
            bImages = true;
            update.changes.push_back({nRow, report.demonStatus});
        }
        const PortTotals& c = report.counters;
        row.counters = {c.txBytes, c.rxBytes, c.rxParity, c.rxFraming, c.rxOverrun};
        // A port's first report gives no rate, so its rate cells stay blank until a later one.
        row.rate = row.rates.Report(pInfo->startingTime, report, nNowMs);
        nFirst = std::min(nFirst, nRow);
        nLast = std::max(nLast, nRow);
    }
    // The image belongs to the label column, so the range starts there only when an image changed.
    // It is one block from the first to the last row taken and may cover rows between them that
    // took no report. The settings columns are left out, as reports do not touch them.
    if (nLast >= 0)
        Q_EMIT dataChanged(index(nFirst, bImages ? kPortColumnLabel : kPortColumnTxBytes),
                           index(nLast, kPortColumnNewErrors));
    return update;
}

void CPortModel::NoteResetCount(int nPort)
{
    // Only the rate keeping is told; the counters shown stay as they are until the next report.
    for (int nRow = 0; nRow < int(m_rows.size()); ++nRow) {
        if (nPort == kAllPorts || nPort == nRow + 1)
            m_rows[std::size_t(nRow)].rates.NoteResetCount();
    }
}

void CPortModel::SetAllImages(int nImage)
{
    for (Row& row : m_rows)
        row.image = nImage;
    // An empty table has no last row to name in the signal. The role limits the update to the
    // lamps.
    if (!m_rows.empty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, 0), {kImageIndexRole});
}

std::int64_t CPortModel::SteadyMs()
{
    // A steady clock does not jump when the system time is set, which would spoil the elapsed
    // times the rates divide by.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QVariant CPortModel::SortKey(int nRow, int nColumn) const
{
    // The row is not checked here; data does that before it calls this or CellText.
    const Row& row = m_rows[std::size_t(nRow)];
    switch (nColumn) {
    case kPortColumnLabel: return nRow;
    // A row without a rate sorts below an idle port, whose rate is 0.
    case kPortColumnTxRate: return row.rate ? row.rate->dTxPerSecond : -1.0;
    case kPortColumnRxRate: return row.rate ? row.rate->dRxPerSecond : -1.0;
    case kPortColumnNewErrors: return row.rate ? qint64(row.rate->NewErrors()) : qint64(-1);
    default:
        // Counters are compared as numbers; as texts, "10" would come before "9".
        if (nColumn >= kPortColumnTxBytes && nColumn <= kPortColumnRxOverrun)
            return qulonglong(row.counters[std::size_t(nColumn - kPortColumnTxBytes)]);
        return CellText(nRow, nColumn).toCaseFolded();
    }
}

int CPortModel::ImageOfRow(int nRow) const
{
    return nRow >= 0 && nRow < int(m_rows.size()) ? m_rows[std::size_t(nRow)].image : -1;
}

SettingsRowTexts CPortModel::SettingsOfRow(int nRow) const
{
    return nRow >= 0 && nRow < int(m_rows.size()) ? m_rows[std::size_t(nRow)].settings : SettingsRowTexts{};
}

int CPortModel::rowCount(const QModelIndex& parent) const
{
    // Qt asks this for cells as well; a table's cells have no children, so a valid parent has no
    // rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CPortModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kPortModelColumnCount;
}

QString CPortModel::CellText(int nRow, int nColumn) const
{
    const Row& row = m_rows[std::size_t(nRow)];
    const SettingsRowTexts& s = row.settings;
    switch (nColumn) {
    case kPortColumnLabel: return QString::fromLatin1(PortLabel(nRow + 1));
    case kPortColumnName: return DisplayText(s.name);
    case kPortColumnType: return QString::fromLatin1(s.type);
    case kPortColumnProtocol: return QString::fromLatin1(s.protocol);
    case kPortColumnRemote: return QString::fromLatin1(s.remoteServer);
    case kPortColumnSpeed: return QString::fromLatin1(s.speed);
    case kPortColumnData: return QString::fromLatin1(s.data);
    case kPortColumnParity: return QString::fromLatin1(s.parity);
    case kPortColumnStop: return QString::fromLatin1(s.stop);
    case kPortColumnTxRate: return row.rate ? RateText(row.rate->dTxPerSecond) : QString();
    case kPortColumnRxRate: return row.rate ? RateText(row.rate->dRxPerSecond) : QString();
    case kPortColumnNewErrors: return NewErrorsText(row.rate);
    // Meant for the five counter columns alone. A new column needs its own case above, or this
    // would index past the counters.
    default: return QString::fromLatin1(CounterText(row.counters[std::size_t(nColumn - kPortColumnTxBytes)]));
    }
}

QVariant CPortModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= kPortModelColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole: return CellText(index.row(), index.column());
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case kSortKeyRole: return SortKey(index.row(), index.column());
    case kImageIndexRole:
        return index.column() == kPortColumnLabel ? QVariant(m_rows[std::size_t(index.row())].image) : QVariant();
    default: return {};
    }
}

QVariant CPortModel::headerData(int nSection, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || nSection < 0 || nSection >= kPortModelColumnCount)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return role == Qt::DisplayRole ? QVariant(QString::fromLatin1(kHeadings[nSection])) : QVariant();
}

CPortColumnsModel::CPortColumnsModel(List list, QObject* pParent) : QSortFilterProxyModel(pParent), m_list(list)
{
    // Rows are not sorted again as reports change the data, so they do not move under the user
    // with each one.
    setDynamicSortFilter(false);
}

bool CPortColumnsModel::filterAcceptsColumn(int nSourceColumn, const QModelIndex&) const
{
    if (nSourceColumn == kPortColumnLabel)
        return true;
    // Relies on the enum's order, with every statistics column before the first settings column. A
    // column added between them goes to the list its place implies.
    const bool bStatistics = nSourceColumn <= kPortColumnNewErrors;
    return (m_list == List::Statistics) == bStatistics;
}
