// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a DataScope picture shows on screen, row by row, in the terms that
// decide which of its pixels a later picture changes. A view that follows
// new data keeps its row grid (it moves by whole row pairs), so the rows
// below the data look the same before and after: only the rows that hold
// data in either picture need painting again.

#include "datascope/scope_painter.h"

#include <QRegion>

struct ScopeShown {
    bool bValid = false;
    // The row grid and everything else a row's picture depends on but its bytes.
    int nWidth = 0;
    int nHeight = 0;
    int nPairHeight = 0;
    int nCellsPerRow = 0;
    int nOffset = 0; // the scroll position within a row pair
    int nTimeWidth = 0;
    int nX0 = 0;
    bool bHex = false;
    bool bShowTx = true;
    bool bShowRx = true;
    bool bNatural = true;
    bool bHighlight = false;
    // The position the first row shows and how many rows from the top hold data.
    int nFirst = 0;
    int nDataRows = 0;

    bool SameGrid(const ScopeShown& other) const;
};

ScopeShown ShownOf(const ScopePicture& picture);
// The client area that differs between the picture shown and the picture
// now, where the bytes both show at the same place are the same (new bytes
// are invalidated where they are written).
QRegion ChangedRegion(const ScopeShown& shown, const ScopeShown& now);
// What the screen shows after a paint of the region painted.
ScopeShown ShownAfterPaint(const ScopeShown& shown, const ScopeShown& now, const QRegion& painted);
