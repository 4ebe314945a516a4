// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_shown.h"

#include <algorithm>

bool ScopeShown::SameGrid(const ScopeShown& o) const
{
    return bValid && o.bValid && nWidth == o.nWidth && nHeight == o.nHeight && nPairHeight == o.nPairHeight &&
           nCellsPerRow == o.nCellsPerRow && nOffset == o.nOffset && nTimeWidth == o.nTimeWidth && nX0 == o.nX0 &&
           bHex == o.bHex && bShowTx == o.bShowTx && bShowRx == o.bShowRx && bNatural && o.bNatural &&
           !bHighlight && !o.bHighlight;
}

ScopeShown ShownOf(const ScopePicture& picture)
{
    const CScopeRows rows = picture.Rows();
    const int nPair = std::max(1, picture.metrics.nPairHeight);
    ScopeShown shown;
    shown.bValid = true;
    shown.nWidth = picture.nClientWidth;
    shown.nHeight = picture.nClientHeight;
    shown.nPairHeight = nPair;
    shown.nCellsPerRow = rows.CellsPerRow();
    shown.nOffset = std::max(0, picture.nScrollY) % nPair;
    shown.nTimeWidth = picture.metrics.nTimeWidth;
    shown.nX0 = picture.metrics.nX0;
    shown.bHex = picture.bHex;
    shown.bShowTx = picture.bShowTx;
    shown.bShowRx = picture.bShowRx;
    shown.bNatural = rows.IsNatural();
    shown.bHighlight = picture.selection.nFirst >= 0 || picture.match.nFirst >= 0;
    shown.nFirst = rows.FirstPosition();
    const std::int64_t nCount = picture.pTimeline ? picture.pTimeline->Count() : 0;
    const std::int64_t nPerRow = std::max(1, rows.CellsPerRow());
    const std::int64_t nRows = (nCount - shown.nFirst + nPerRow - 1) / nPerRow;
    shown.nDataRows = int(std::clamp<std::int64_t>(nRows, 0, rows.LastRow() + 1));
    return shown;
}

QRegion ChangedRegion(const ScopeShown& shown, const ScopeShown& now)
{
    const QRect all(0, 0, now.nWidth, now.nHeight);
    if (!shown.SameGrid(now))
        return all;
    if (shown.nFirst == now.nFirst)
        return QRegion();
    // Down to the last row with data, and a row pair more for glyphs taller
    // than their row.
    const int nRows = std::max(shown.nDataRows, now.nDataRows);
    if (nRows == 0)
        return QRegion();
    const int nBottom = (nRows + 1) * now.nPairHeight - now.nOffset;
    return QRegion(all.intersected(QRect(0, 0, now.nWidth, nBottom)));
}

ScopeShown ShownAfterPaint(const ScopeShown& shown, const ScopeShown& now, const QRegion& painted)
{
    // The screen mixes two pictures: nothing can be said of it.
    if (!ChangedRegion(shown, now).subtracted(painted).isEmpty())
        return ScopeShown{};
    ScopeShown after = now;
    // Bytes written where the paint did not reach may show later: counted
    // as shown, so the rows they stand in are painted again when they move.
    if (shown.SameGrid(now))
        after.nDataRows = std::max(shown.nDataRows, now.nDataRows);
    return after;
}
