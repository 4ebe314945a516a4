// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a DataScope picture shows on screen, in the terms that decide whether
// a later picture is the same one moved: a view that follows new data moves
// by whole row pairs and keeps everything else, so the pixels already shown
// can be moved up and only the rows that came in or changed painted.

#include "datascope/scope_painter.h"

#include <QRegion>
#include <optional>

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
    // The position the first row shows.
    int nFirst = 0;

    bool SameGrid(const ScopeShown& other) const;
};

ScopeShown ShownOf(const ScopePicture& picture);
// The client area that differs between the picture shown and the picture
// now, the bytes written since aside (they are invalidated where written).
QRegion ChangedRegion(const ScopeShown& shown, const ScopeShown& now);
// How far the picture shown moves up to show the rows now at their places;
// none when it cannot (other grid, moved back, or by a page or more).
std::optional<int> FollowShift(const ScopeShown& shown, const ScopeShown& now);
// What the screen shows after a paint of the region painted: nothing known
// when the paint left part of the change unpainted.
ScopeShown ShownAfterPaint(const ScopeShown& shown, const ScopeShown& now, const QRegion& painted);
