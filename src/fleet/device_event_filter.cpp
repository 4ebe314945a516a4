// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet/device_event_filter.h"

#include "fleet/device_event_history.h"

// Narrows the event table to rows matching a text and hides the collector column while no source
// row needs it. A new text re-runs only the row filter. Row changes and resets in the source
// re-check whether any event names a collector, and the column filter is re-run only when that
// answer flips.
void CDeviceEventFilter::SetDeviceText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_strText)
        return;
    m_strText = trimmed;
    invalidateRowsFilter();
}

bool CDeviceEventFilter::filterAcceptsRow(int nSourceRow, const QModelIndex& sourceParent) const
{
    // Each column is tested on its own, so a text that spans the name and the address matches
    // neither. The collector column is not searched.
    if (m_strText.isEmpty())
        return true;
    for (int nColumn : {kEventColumnDevice, kEventColumnMac, kEventColumnIp}) {
        const QString text = sourceModel()->index(nSourceRow, nColumn, sourceParent).data().toString();
        if (text.contains(m_strText, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void CDeviceEventFilter::setSourceModel(QAbstractItemModel* pSource)
{
    // The old source may outlive the switch, so its connections go first. The base class then
    // takes the new source before FollowCollectors asks sourceModel() about it.
    for (const QMetaObject::Connection& connection : std::as_const(m_sourceWatch))
        disconnect(connection);
    m_sourceWatch.clear();
    QSortFilterProxyModel::setSourceModel(pSource);
    if (pSource) {
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            m_sourceWatch << connect(pSource, signal, this, &CDeviceEventFilter::FollowCollectors);
        m_sourceWatch << connect(pSource, &QAbstractItemModel::modelReset, this, &CDeviceEventFilter::FollowCollectors);
    }
    FollowCollectors();
}

bool CDeviceEventFilter::SourceHasCollectors() const
{
    const auto* pHistory = qobject_cast<const CDeviceEventHistory*>(sourceModel());
    return pHistory && pHistory->HasCollectors();
}

void CDeviceEventFilter::FollowCollectors()
{
    const bool bCollectors = SourceHasCollectors();
    if (bCollectors == m_bCollectors)
        return;
    m_bCollectors = bCollectors;
    invalidateColumnsFilter();
}

bool CDeviceEventFilter::filterAcceptsColumn(int nSourceColumn, const QModelIndex&) const
{
    return nSourceColumn != kEventColumnCollector || m_bCollectors;
}
