// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_selection.h"

#include "datascope/timeline_text.h"

#include <algorithm>

// Holds a selection as an anchor and a cursor in either order, and the current match of a find.
// The ends are stored raw by Select and clamped to the timeline's count only when First and Last
// read them, so other methods should go through those two.
int CScopeSelection::First() const
{
    if (m_nAnchor < 0 || m_timeline.Count() == 0)
        return -1;
    return std::min({m_nAnchor, m_nCursor, m_timeline.Count() - 1});
}

int CScopeSelection::Last() const
{
    if (m_nAnchor < 0 || m_timeline.Count() == 0)
        return -1;
    return std::min(std::max(m_nAnchor, m_nCursor), m_timeline.Count() - 1);
}

void CScopeSelection::Select(int nAnchor, int nCursor)
{
    // One negative end clears both, so m_nAnchor alone tells whether a selection exists.
    m_nAnchor = nAnchor < 0 || nCursor < 0 ? -1 : nAnchor;
    m_nCursor = m_nAnchor < 0 ? -1 : nCursor;
}

void CScopeSelection::Extend(int nCursor)
{
    if (m_nAnchor >= 0 && nCursor >= 0)
        m_nCursor = std::min(nCursor, std::max(0, m_timeline.Count() - 1));
}

void CScopeSelection::SelectAll()
{
    if (m_timeline.Count() > 0)
        Select(0, m_timeline.Count() - 1);
}

void CScopeSelection::Clear()
{
    m_nAnchor = m_nCursor = -1;
    m_match = {};
}

QByteArray CScopeSelection::CopyText(bool bHexBytes, int nCellsPerRow, bool bHexCells) const
{
    const int nFirst = First();
    if (nFirst < 0)
        return {};
    const int nLast = Last();
    return bHexBytes ? TimelineRangeHex(m_timeline, nFirst, nLast)
                     : TimelineRangeText(m_timeline, nFirst, nLast, nCellsPerRow, bHexCells);
}

const TimelineMatch& CScopeSelection::Find(const QByteArray& pattern, FindDirections directions, bool bForward)
{
    FindFrom from;
    // A match takes precedence over the selection as the starting point. For a selection starting
    // at 10, a forward search is given 9 and a backward one 10.
    if (m_match.bFound)
        from = {m_match.nFirst, m_match.direction};
    else if (First() >= 0)
        from = {bForward ? First() - 1 : First(), ScopeDirection::Rx};
    // A failed find replaces the match too, so the next one starts from the selection again, or
    // from the default.
    m_match = FindInTimeline(m_timeline, pattern, directions, from, bForward);
    return m_match;
}
