// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/scope_layout.h"

#include <algorithm>
#include <climits>

namespace {
// Large enough for any screen, small enough that no metric overflows.
constexpr int kLargestFontSize = 1000;
} // namespace

// Reading stops at the first other character: "12px" gives 12, and "-5" has no leading digit and
// gives 6. Clamping after every digit keeps the next step at 10009 or less, so a long run of
// digits cannot overflow.
int FontSizeFromText(QByteArrayView fontSizeText)
{
    int nSize = 0;
    for (char c : fontSizeText) {
        if (c < '0' || c > '9')
            break;
        nSize = std::min(nSize * 10 + (c - '0'), kLargestFontSize);
    }
    return nSize < 1 ? kSmallestFontSize : nSize;
}

ScopeMetrics ComputeScopeMetrics(int nFontSize)
{
    // Size 12, for example, gives cells 32 wide, rows 26 and pairs 53 high, the first cell at 41
    // and a font height of -20.
    const int fs = nFontSize < 1 ? kSmallestFontSize : std::min(nFontSize, kLargestFontSize);
    ScopeMetrics m;
    m.nFontSize = fs;
    m.nCellWidth = (fs * 8) / 3;
    m.nRowHeight = ((fs * 2) / 3 + fs) * 4 / 3;
    m.nPairHeight = 2 * m.nRowHeight + 1;
    m.nX0 = 3 * fs + 5;
    m.nLabelX = (2 * fs) / 3;
    m.nSeparatorX = 3 * fs;
    m.nFontHeight = fs < 10 ? -(5 + fs) : -(8 + fs);
    return m;
}

ScopeMetrics ComputeScopeMetrics(QByteArrayView fontSizeText)
{
    return ComputeScopeMetrics(FontSizeFromText(fontSizeText));
}

ScopeMetrics WithTimeColumn(ScopeMetrics metrics, int nWidth)
{
    // The shift is taken against the column already there, so a second call replaces the width:
    // from 50 to 30 everything moves 20 left.
    const int nShift = std::max(0, nWidth) - metrics.nTimeWidth;
    metrics.nTimeWidth += nShift;
    metrics.nX0 += nShift;
    metrics.nLabelX += nShift;
    metrics.nSeparatorX += nShift;
    return metrics;
}

int CellsPerRow(const ScopeMetrics& metrics, int nClientWidth)
{
    if (metrics.nCellWidth <= 0)
        return 1;
    return std::max(1, (nClientWidth - metrics.nX0) / metrics.nCellWidth);
}

CellOrigin CellOriginOf(const ScopeMetrics& metrics, int nCellsPerRow, int nPosition, bool bRx)
{
    const int nPerRow = std::max(1, nCellsPerRow);
    CellOrigin origin;
    origin.nX = metrics.nX0 + (nPosition % nPerRow) * metrics.nCellWidth;
    // Widened before multiplying, since rows times pair height can exceed an int. At size 12 with
    // 10 cells per row, position 25 stands at x 201 and y 106, or 132 for Rx.
    origin.nY = std::int64_t(nPosition / nPerRow) * metrics.nPairHeight + (bRx ? metrics.nRowHeight : 0);
    return origin;
}

std::int64_t ContentHeight(const ScopeMetrics& metrics, int nCellsPerRow, int nCount)
{
    // The division drops an unfinished last row: 25 positions at 10 per row count as 2 pairs.
    return std::int64_t(std::max(0, nCount) / std::max(1, nCellsPerRow)) * metrics.nPairHeight;
}

int FirstPaintPosition(const ScopeMetrics& metrics, int nCellsPerRow, int nScrollY, int nCount)
{
    const int nPerRow = std::max(1, nCellsPerRow);
    const std::int64_t nPair = std::max(0, nScrollY) / std::max(1, metrics.nPairHeight);
    // With pairs 53 high and 10 cells per row, a scroll of 530 starts at position 100; if the
    // timeline holds only 95, painting starts at 80.
    std::int64_t nFirst = nPair * nPerRow;
    if (nFirst > nCount)
        nFirst = std::max<std::int64_t>(0, nFirst - 2 * std::int64_t(nPerRow));
    return int(std::min<std::int64_t>(nFirst, INT_MAX));
}
