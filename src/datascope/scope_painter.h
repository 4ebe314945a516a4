// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DataScope's picture, drawn the same way for every paint: the bands,
// lines and "Tx"/"Rx" labels of each visible row pair, then the Tx and the
// Rx bytes from the first visible row pair on, each pass stopping one pair
// below the bottom. Only the rows that reach into the dirty rectangle are
// drawn, so the cost follows the area painted, not the timeline's length.

#include "datascope/scope_glyph_images.h"
#include "layout/scope_layout.h"
#include "datascope/scope_rows.h"
#include "datascope/timeline_model.h"

#include <QFont>
#include <QRect>

class QPainter;

// Positions nFirst .. nLast of the Tx row, the Rx row or both, marked over
// their glyphs.
struct ScopeHighlight {
    int nFirst = -1; // -1: none
    int nLast = -1;
    bool bTx = true;
    bool bRx = true;
    QColor color;
};

struct ScopePicture {
    const CTimelineModel* pTimeline = nullptr;
    ScopeMetrics metrics;
    ScopeColors colors;
    bool bHex = false;
    // The view's filter: the bytes of a direction left out stay unpainted
    // (their row stays, so both directions keep their places).
    bool bShowTx = true;
    bool bShowRx = true;
    int nClientWidth = 0;
    int nClientHeight = 0;
    int nScrollY = 0;
    // The time column's font, used while metrics.nTimeWidth is not 0.
    QFont timeFont;
    ScopeHighlight selection;
    ScopeHighlight match;

    CScopeRows Rows() const;
};

// Line colours of the margin and the row borders.
inline constexpr QRgb kScopeDarkLine = 0xFF9B9B9B;  // 155, 155, 155
inline constexpr QRgb kScopeLightLine = 0xFFD7D7D7; // 215, 215, 215

// The glyph images must have been prepared with the picture's font and colours.
void PaintScope(QPainter& painter, const ScopePicture& picture, CScopeGlyphImages& glyphs, const QRect& dirty);
