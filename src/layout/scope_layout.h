// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pixel layout of the DataScope from its FontSize text: cell and row sizes,
// margins, and where a timeline position stands. Plain arithmetic for the
// view; every division truncates toward zero and none divides by zero.

#include <QByteArrayView>
#include <cstdint>

inline constexpr int kSmallestFontSize = 6;

struct ScopeMetrics {
    int nFontSize = 0;
    int nCellWidth = 0;  // the same in text and hex mode
    int nRowHeight = 0;  // the Tx row; the Rx row is one pixel taller
    int nPairHeight = 0; // Tx row + Rx row
    int nX0 = 0;         // first byte cell of a row
    int nLabelX = 0;     // "Tx" and "Rx"
    int nSeparatorX = 0; // the light margin line; the dark one is one pixel right
    int nFontHeight = 0; // negative: asks for the character height
    int nTimeWidth = 0;  // the time column left of the labels; 0 when hidden
};

// The leading decimal digits of the text; below 1 (no digits, "0") gives the
// smallest size, 6. Sizes above 1000 are held at 1000.
int FontSizeFromText(QByteArrayView fontSizeText);
// Sizes below 1 give the smallest size, as for the text.
ScopeMetrics ComputeScopeMetrics(int nFontSize);
ScopeMetrics ComputeScopeMetrics(QByteArrayView fontSizeText);

// The same layout with a time column of nWidth pixels at the left edge:
// labels, margin lines and cells move right by that much.
ScopeMetrics WithTimeColumn(ScopeMetrics metrics, int nWidth);

// Cells in one row of a client area this wide; at least 1, so a client
// narrower than one cell still shows one cell per row.
int CellsPerRow(const ScopeMetrics& metrics, int nClientWidth);

// Top-left corner of a position's cell in content coordinates (y counted
// from the top of the first row pair, before scrolling).
struct CellOrigin {
    int nX = 0;
    std::int64_t nY = 0;
};
CellOrigin CellOriginOf(const ScopeMetrics& metrics, int nCellsPerRow, int nPosition, bool bRx);

// Height of the complete row pairs of a timeline of nCount positions.
std::int64_t ContentHeight(const ScopeMetrics& metrics, int nCellsPerRow, int nCount);
// First position a repaint draws: the first position of the first visible
// row pair; when that lies beyond the timeline, two rows earlier, never
// before 0.
int FirstPaintPosition(const ScopeMetrics& metrics, int nCellsPerRow, int nScrollY, int nCount);
