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
