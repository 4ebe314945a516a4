// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet/device_event_filter.h"

#include "fleet/device_event_history.h"

void DeviceEventFilter::SetDeviceText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_text)
        return;
    m_text = trimmed;
    invalidateRowsFilter();
}

bool DeviceEventFilter::filterAcceptsRow(int nSourceRow, const QModelIndex& sourceParent) const
{
    if (m_text.isEmpty())
        return true;
    for (int nColumn : {kEventColumnDevice, kEventColumnMac, kEventColumnIp}) {
        const QString text = sourceModel()->index(nSourceRow, nColumn, sourceParent).data().toString();
        if (text.contains(m_text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void DeviceEventFilter::setSourceModel(QAbstractItemModel* pSource)
{
    for (const QMetaObject::Connection& connection : std::as_const(m_sourceWatch))
        disconnect(connection);
    m_sourceWatch.clear();
    QSortFilterProxyModel::setSourceModel(pSource);
    if (pSource) {
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            m_sourceWatch << connect(pSource, signal, this, &DeviceEventFilter::FollowCollectors);
        m_sourceWatch << connect(pSource, &QAbstractItemModel::modelReset, this, &DeviceEventFilter::FollowCollectors);
    }
    FollowCollectors();
}

bool DeviceEventFilter::SourceHasCollectors() const
{
    const auto* pHistory = qobject_cast<const DeviceEventHistory*>(sourceModel());
    return pHistory && pHistory->HasCollectors();
}

void DeviceEventFilter::FollowCollectors()
{
    const bool bCollectors = SourceHasCollectors();
    if (bCollectors == m_bCollectors)
        return;
    m_bCollectors = bCollectors;
    invalidateColumnsFilter();
}

bool DeviceEventFilter::filterAcceptsColumn(int nSourceColumn, const QModelIndex&) const
{
    return nSourceColumn != kEventColumnCollector || m_bCollectors;
}
