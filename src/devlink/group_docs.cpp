// SPDX-License-Identifier: GPL-3.0-or-later
#include "group_docs.h"

#include <algorithm>
#include <cstring>

// Keeps its rows packed from the front and stores no count: Count() scans to the first empty name,
// and the other methods start from that result. A gap would therefore hide every row after it, so
// Add() refuses an empty name and Remove() closes the hole.
int CGroupDocTable::Count() const
{
    int n = 0;
    while (n < kGroupDocRows && m_rows[n].szName[0] != '\0')
        ++n;
    return n;
}

int CGroupDocTable::Find(const QByteArray& group) const
{
    // Cut as Add() cuts it, so a 40-byte name still finds its row; names sharing their first 31
    // bytes are one group here.
    const QByteArray key = group.left(kGroupNameWidth - 1);
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        if (key == QByteArray(m_rows[i].szName))
            return i;
    }
    return -1;
}

int CGroupDocTable::Add(const QByteArray& group, IDeviceDocument* pDoc, IOverviewSink* pView)
{
    const int row = Count();
    const QByteArray key = group.left(kGroupNameWidth - 1);
    if (row >= kGroupDocRows || key.isEmpty())
        return -1;
    std::memset(m_rows[row].szName, 0, kGroupNameWidth);
    std::memcpy(m_rows[row].szName, key.constData(), std::size_t(key.size()));
    m_rows[row].pDoc = pDoc;
    m_rows[row].pView = pView;
    return row;
}

void CGroupDocTable::Remove(const IDeviceDocument* pDoc)
{
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        if (m_rows[i].pDoc != pDoc)
            continue;
        std::move(m_rows + i + 1, m_rows + n, m_rows + i);
        // After the move the last row is there twice; emptying it moves the end up.
        m_rows[n - 1] = GroupDocRow{};
        return;
    }
}
