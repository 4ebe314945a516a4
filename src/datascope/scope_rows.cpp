// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_rows.h"

#include <algorithm>
#include <climits>

// Lays a grid of row pairs over the client area and maps positions to pixels and back. The
// constructor fixes the first position, the pixel offset within a pair and the last drawn row. The
// other methods only read these, so a scroll, a resize or new metrics need a new object.
// CellsRegion and PositionAt both count cells from m_nFirst, which keeps marking and hit testing
// on the same grid.
CScopeRows::CScopeRows(const ScopeMetrics& metrics, int nClientWidth, int nClientHeight, int nScrollY, int nCount)
    : m_metrics(metrics), m_nClientHeight(std::max(0, nClientHeight))
{
    const int nPair = std::max(1, metrics.nPairHeight);
    const int nScroll = std::max(0, nScrollY);
    m_nCellsPerRow = ::CellsPerRow(metrics, nClientWidth);
    m_nOffset = nScroll % nPair;
    m_nFirst = FirstPaintPosition(metrics, m_nCellsPerRow, nScroll, nCount);
    m_bNatural = std::int64_t(m_nFirst) == std::int64_t(nScroll / nPair) * m_nCellsPerRow;
    m_nLastRow = (m_nClientHeight + nPair) / nPair;
}

int CScopeRows::VisiblePairs() const
{
    const int nPair = std::max(1, m_metrics.nPairHeight);
    // Rounded up, so a pair cut off at the bottom counts: height 100, offset 10 and pair height 40
    // give 149 / 40 = 3, with tops at -10, 30 and 70.
    return (m_nClientHeight + m_nOffset + nPair - 1) / nPair;
}

void CScopeRows::RowsBetween(int nTop, int nBottom, int& nFirstRow, int& nLastRow) const
{
    const int nPair = std::max(1, m_metrics.nPairHeight);
    nFirstRow = std::max(0, (nTop + m_nOffset) / nPair - 1);
    nLastRow = std::min(m_nLastRow, std::max(0, (nBottom + m_nOffset) / nPair + 1));
}

// The layout's own cell rule, counted from the first position row 0 shows.
int CScopeRows::CellX(int nColumn) const
{
    return CellOriginOf(m_metrics, m_nCellsPerRow, nColumn, false).nX;
}

int CScopeRows::GlyphY(int nRow, bool bRx) const
{
    // The position counts from row 0 of the grid, not from the timeline's start, so only the
    // offset within a pair is subtracted, not the whole scroll position.
    const std::int64_t nY = CellOriginOf(m_metrics, m_nCellsPerRow, nRow * m_nCellsPerRow, bRx).nY;
    return int(nY) - m_nOffset + 2;
}

QRegion CScopeRows::CellsRegion(int nFirst, int nLength, bool bRx, QSize glyphSize) const
{
    QRegion region;
    if (nLength <= 0)
        return region;
    const std::int64_t nFrom = std::max<std::int64_t>(nFirst, m_nFirst);
    const std::int64_t nTo = std::int64_t(nFirst) + nLength; // exclusive
    // In 64 bits, as is nTo, since the sum near the end of a long timeline can exceed an int.
    const std::int64_t nDrawnEnd = m_nFirst + (std::int64_t(m_nLastRow) + 1) * m_nCellsPerRow;
    const std::int64_t nEnd = std::min(nTo, nDrawnEnd);
    if (nFrom >= nEnd)
        return region;
    const int nWidth = std::max(m_metrics.nCellWidth, glyphSize.width());
    const int nFirstRow = int((nFrom - m_nFirst) / m_nCellsPerRow);
    const int nLastRow = int((nEnd - 1 - m_nFirst) / m_nCellsPerRow);
    const int nFirstColumn = int((nFrom - m_nFirst) % m_nCellsPerRow);
    const int nLastColumn = int((nEnd - 1 - m_nFirst) % m_nCellsPerRow);
    // With 16 cells a row and m_nFirst 48, positions 60 to 89 run from row 0, column 12 to row 2,
    // column 9: a partial first row, a full row 1 and a partial last row.
    auto cells = [&](int nRow, int nColumnFrom, int nColumnTo) {
        const int x = CellX(nColumnFrom);
        return QRect(x, GlyphY(nRow, bRx), CellX(nColumnTo) + nWidth - x, glyphSize.height());
    };
    if (nFirstRow == nLastRow)
        return QRegion(cells(nFirstRow, nFirstColumn, nLastColumn));
    region += cells(nFirstRow, nFirstColumn, m_nCellsPerRow - 1);
    if (nLastRow - nFirstRow > 1) {
        // One rectangle spans all full rows, so it also takes in the other direction's rows
        // between them.
        const QRect top = cells(nFirstRow + 1, 0, m_nCellsPerRow - 1);
        region += top.united(cells(nLastRow - 1, 0, m_nCellsPerRow - 1));
    }
    region += cells(nLastRow, 0, nLastColumn);
    return region;
}

bool CScopeRows::PositionAt(int x, int y, int& nPosition, bool& bRx) const
{
    const int nPair = std::max(1, m_metrics.nPairHeight);
    const int nCell = std::max(1, m_metrics.nCellWidth);
    if (x < m_metrics.nX0 || y < 0)
        return false;
    const int nColumn = (x - m_metrics.nX0) / nCell;
    if (nColumn >= m_nCellsPerRow)
        return false;
    const int nInPair = (y + m_nOffset) % nPair;
    // The timeline's count is not consulted: a point below the data still yields a position.
    const std::int64_t n = m_nFirst + std::int64_t((y + m_nOffset) / nPair) * m_nCellsPerRow + nColumn;
    if (n > INT_MAX)
        return false;
    nPosition = int(n);
    bRx = nInPair >= m_metrics.nRowHeight;
    return true;
}
