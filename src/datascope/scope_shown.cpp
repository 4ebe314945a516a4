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
    return shown;
}

QRegion ChangedRegion(const ScopeShown& shown, const ScopeShown& now)
{
    if (shown.SameGrid(now) && shown.nFirst == now.nFirst)
        return QRegion();
    return QRegion(0, 0, now.nWidth, now.nHeight);
}

std::optional<int> FollowShift(const ScopeShown& shown, const ScopeShown& now)
{
    if (!shown.SameGrid(now) || now.nFirst < shown.nFirst || now.nCellsPerRow <= 0)
        return std::nullopt;
    const int nPositions = now.nFirst - shown.nFirst;
    if (nPositions % now.nCellsPerRow != 0)
        return std::nullopt;
    const std::int64_t nShift = std::int64_t(nPositions / now.nCellsPerRow) * now.nPairHeight;
    if (nShift >= now.nHeight)
        return std::nullopt;
    return int(nShift);
}

ScopeShown ShownAfterPaint(const ScopeShown& shown, const ScopeShown& now, const QRegion& painted)
{
    if (!ChangedRegion(shown, now).subtracted(painted).isEmpty())
        return ScopeShown{};
    return now;
}
