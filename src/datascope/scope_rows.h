// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the DataScope's rows stand in the client area: the timeline position
// the first visible row pair shows, the client y of each row pair, and the
// client rectangles of a run of cells. The paint and the invalidation of new
// bytes both use it, so a record is invalidated exactly where it is drawn.

#include "layout/scope_layout.h"

#include <QRect>
#include <QRegion>

class CScopeRows {
public:
    CScopeRows(const ScopeMetrics& metrics, int nClientWidth, int nClientHeight, int nScrollY, int nCount);

    int CellsPerRow() const { return m_nCellsPerRow; }
    // Position shown in the first cell of row 0.
    int FirstPosition() const { return m_nFirst; }
    // True when row 0 shows the row pair the scroll position names (no
    // step back because the timeline ends above it).
    bool IsNatural() const { return m_bNatural; }
    // Client y of row pair nRow's top; row 0 is the first one at least partly visible.
    int RowTop(int nRow) const { return nRow * m_metrics.nPairHeight - m_nOffset; }
    // Rows 0 .. LastRow() are drawn: a pass stops one row pair below the bottom.
    int LastRow() const { return m_nLastRow; }
    // Row pair tops above the client bottom: 0 .. VisiblePairs() - 1.
    int VisiblePairs() const;
    // Rows whose pair reaches into the client y range [nTop, nBottom), widened
    // by a pair each side for glyphs taller than their row; clamped to 0 .. LastRow().
    void RowsBetween(int nTop, int nBottom, int& nFirstRow, int& nLastRow) const;

    // Client x of a cell column.
    int CellX(int nColumn) const;
    // Client y where a direction's glyph of row nRow is drawn.
    int GlyphY(int nRow, bool bRx) const;

    // The position of the cell under a client point, and whether the point
    // is in the Rx row; false left of the cells, right of the last cell or
    // above the first row.
    bool PositionAt(int x, int y, int& nPosition, bool& bRx) const;

    // The glyph boxes of positions nFirst .. nFirst + nLength - 1 of one
    // direction, for glyphs of the given size; empty outside the drawn rows.
    QRegion CellsRegion(int nFirst, int nLength, bool bRx, QSize glyphSize) const;

private:
    ScopeMetrics m_metrics;
    int m_nClientHeight;
    int m_nCellsPerRow;
    int m_nOffset;
    int m_nFirst;
    int m_nLastRow;
    bool m_bNatural;
};
