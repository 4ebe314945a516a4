// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet/all_ports_model.h"

#include "devlink/device_source.h"
#include "devlink/device_text.h"
#include "platform/core/item_roles.h"
#include "port/port_column_texts.h"
#include "port/port_model.h"

namespace {
// Keeps a table row for each MAC and port that has reported, fed by the source's notifier.
// OnPortReported finds or appends the row and renews its counts and rate; data() then serves the
// row as text for display and as plain values for sorting. Rows are appended but never moved or
// removed, which keeps the row numbers in m_rowOf valid. The headings must stay in the order of
// AllPortsColumn.
constexpr const char* kHeadings[kAllPortsColumnCount] = {"Device",   "Group", "MAC Address", "Port",      "Tx Bytes",
                                                         "Rx Bytes", "Tx/s",  "Rx/s",        "New Errors"};
} // namespace

CAllPortsModel::CAllPortsModel(IDeviceSource& source, QObject* pParent)
    : QAbstractTableModel(pParent), m_source(source), m_nowMs(CPortModel::SteadyMs)
{
    connect(&source.Notifier(), &CDeviceSourceNotifier::PortReported, this, &CAllPortsModel::OnPortReported);
    connect(&source.Notifier(), &CDeviceSourceNotifier::ResetCountSent, this, [this](DeviceKey device, int nPort) {
        const DeviceInfo* pInfo = m_source.InfoOf(device);
        if (!pInfo)
            return;
        // Rows hold no DeviceKey, so the MAC text is what ties the signal to them. The displayed
        // rate is left alone until the port's next report.
        const QByteArray mac = MacText(*pInfo);
        for (Row& row : m_rows) {
            if (row.mac == mac && (nPort == kAllPorts || nPort == row.nPort))
                row.rates.NoteResetCount();
        }
    });
}

void CAllPortsModel::OnPortReported(DeviceKey device, const PortReport& report)
{
    const DeviceInfo* pInfo = m_source.InfoOf(device);
    // Checked before the lookup, so that port 0 or 49 never creates a row.
    if (!pInfo || report.nPort < 1 || report.nPort > kMaxPorts)
        return;
    const QByteArray mac = MacText(*pInfo);
    const QByteArray key = mac + '/' + QByteArray::number(report.nPort);
    int nRow = m_rowOf.value(key, -1);
    if (nRow < 0) {
        nRow = int(m_rows.size());
        // The views must hear of the new row before the vector grows: with 4 rows present, the new
        // one is row 4. m_rowOf is filled before endInsertRows, because views and proxies may call
        // back from there. They see the row without names or counts until dataChanged below.
        beginInsertRows({}, nRow, nRow);
        Row row;
        row.mac = mac;
        row.nPort = report.nPort;
        m_rows.push_back(std::move(row));
        m_rowOf.insert(key, nRow);
        endInsertRows();
    }
    // Taken only after the insertion, since push_back may move the rows and leave an earlier
    // reference dangling.
    Row& row = m_rows[std::size_t(nRow)];
    // Renewed with each report, so a renamed device shows its new name in its old row.
    row.name = FieldBytes(pInfo->name, kNameWidth);
    row.group = FieldBytes(pInfo->group, kNameWidth);
    row.txBytes = report.counters.txBytes;
    row.rxBytes = report.counters.rxBytes;
    row.rate = row.rates.Report(pInfo->startingTime, report, m_nowMs());
    // Naming no roles means that all have changed, so the sort keys are refreshed along with the
    // texts.
    Q_EMIT dataChanged(index(nRow, 0), index(nRow, kAllPortsColumnCount - 1));
}

QString CAllPortsModel::Text(const Row& row, int nColumn) const
{
    switch (nColumn) {
    case kAllPortsDevice: return DisplayText(row.name);
    case kAllPortsGroup: return DisplayText(row.group);
    case kAllPortsMac: return QString::fromLatin1(row.mac);
    case kAllPortsPort: return QString::fromLatin1(PortLabel(row.nPort));
    case kAllPortsTxBytes: return QString::fromLatin1(CounterText(row.txBytes));
    case kAllPortsRxBytes: return QString::fromLatin1(CounterText(row.rxBytes));
    // Blank as long as there is no rate, to tell "not known" from a rate of zero.
    case kAllPortsTxRate: return row.rate ? RateText(row.rate->dTxPerSecond) : QString();
    case kAllPortsRxRate: return row.rate ? RateText(row.rate->dRxPerSecond) : QString();
    case kAllPortsNewErrors: return NewErrorsText(row.rate);
    default: return {};
    }
}

QVariant CAllPortsModel::SortKey(const Row& row, int nColumn) const
{
    switch (nColumn) {
    case kAllPortsPort: return row.nPort;
    // Sorted as numbers, 9 comes before 1000; as text it would come after. The cast picks a type
    // QVariant has a constructor for.
    case kAllPortsTxBytes: return qulonglong(row.txBytes);
    case kAllPortsRxBytes: return qulonglong(row.rxBytes);
    // -1 puts ports without a rate below idle ports, whose rate is 0.
    case kAllPortsTxRate: return row.rate ? row.rate->dTxPerSecond : -1.0;
    case kAllPortsRxRate: return row.rate ? row.rate->dRxPerSecond : -1.0;
    case kAllPortsNewErrors: return row.rate ? qlonglong(row.rate->NewErrors()) : qlonglong(-1);
    default: return Text(row, nColumn).toCaseFolded();
    }
}

int CAllPortsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell of this flat table and has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CAllPortsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kAllPortsColumnCount;
}

QVariant CAllPortsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()) || index.column() >= kAllPortsColumnCount)
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    if (role == Qt::DisplayRole)
        return Text(row, index.column());
    if (role == kSortKeyRole)
        return SortKey(row, index.column());
    return {};
}

QVariant CAllPortsModel::headerData(int nSection, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || nSection < 0 || nSection >= kAllPortsColumnCount)
        return {};
    return QString::fromLatin1(kHeadings[nSection]);
}
