// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a DataScope has selected and found: a range of positions, the
// current match of a find and its text for the clipboard. Free of widgets:
// the view asks it what to mark and gives it the user's gestures.

#include "datascope/timeline_find.h"
#include "datascope/timeline_model.h"

#include <QByteArray>

class CScopeSelection {
public:
    explicit CScopeSelection(const CTimelineModel& timeline) : m_timeline(timeline) {}

    // Positions First() .. Last() selected, or -1 for none; always within
    // the timeline's count.
    int First() const;
    int Last() const;
    bool IsEmpty() const { return First() < 0; }
    // An anchor and a moving end, in either order; -1 clears.
    void Select(int nAnchor, int nCursor);
    // Moves the end of a selection begun with Select, up to the last position.
    void Extend(int nCursor);
    bool HasAnchor() const { return m_nAnchor >= 0; }
    void SelectAll();
    // The timeline was emptied: nothing is selected or found any more.
    void Clear();

    // The selection as the screen shows it (nCellsPerRow cells a row pair,
    // rows as on the screen) or as the bytes of each direction in hex.
    QByteArray CopyText(bool bHexBytes, int nCellsPerRow, bool bHexCells) const;

    // The next (or previous) match after the current match, else after the
    // selection, else from an end; the result becomes the current match.
    const TimelineMatch& Find(const QByteArray& pattern, FindDirections directions, bool bForward);
    const TimelineMatch& Match() const { return m_match; }
    void ClearMatch() { m_match = {}; }

private:
    const CTimelineModel& m_timeline;
    int m_nAnchor = -1;
    int m_nCursor = -1;
    TimelineMatch m_match;
};
