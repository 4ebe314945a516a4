// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The open group overviews: one row per group name, rows in use from row 0
// down to the first row with an empty name.

#include "devlink/window_sinks.h"

#include <QByteArray>

inline constexpr int kGroupDocRows = 256;
inline constexpr int kGroupNameWidth = 32;

struct GroupDocRow {
    char szName[kGroupNameWidth] = {};
    IDeviceDocument* pDoc = nullptr;
    IOverviewSink* pView = nullptr; // the document's first view
};

class CGroupDocTable {
public:
    // Row holding the group (names compared byte for byte), or -1.
    int Find(const QByteArray& group) const;
    // Writes the group (at most 31 bytes) into the first empty row; -1 when full.
    int Add(const QByteArray& group, IDeviceDocument* pDoc, IOverviewSink* pView);
    // Removes the row of the document; the rows below move up.
    void Remove(const IDeviceDocument* pDoc);
    int Count() const;
    const GroupDocRow& Row(int i) const { return m_rows[i]; }

private:
    GroupDocRow m_rows[kGroupDocRows];
};
