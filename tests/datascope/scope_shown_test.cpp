// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a new picture is the one shown, moved, and what a paint leaves known.

#include "datascope/scope_shown.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// Pins what may be reused of a picture already painted: how far FollowShift lets its pixels move
// up, what ChangedRegion wants painted, and which state ShownAfterPaint records once a paint is
// done. Grid supplies a valid baseline, and a case changes the first position and at most one more
// field, so a refusal points at that field.
constexpr int kPair = 41;
constexpr int kPerRow = 10;

ScopeShown Grid(int nFirst, const std::function<void(ScopeShown&)>& change = {})
{
    ScopeShown shown;
    shown.bValid = true;
    shown.nWidth = 400;
    shown.nHeight = 300;
    shown.nPairHeight = kPair;
    shown.nCellsPerRow = kPerRow;
    shown.nOffset = 7;
    shown.nFirst = nFirst;
    // Calling an empty std::function throws, and the default argument is one.
    if (change)
        change(shown);
    return shown;
}
} // namespace

TEST(ScopeShownTest, APictureMovesUpByWholeRowPairsOnlyOnTheSameGrid)
{
    struct Case {
        const char* szName;
        ScopeShown shown;
        ScopeShown now;
        // Pixels to move up. 0 means the same place and nullopt means no move will do, so the two
        // must not be merged.
        std::optional<int> shift;
    };
    // With 10 cells per row, 100 to 160 is six rows, 6 * 41 = 246 of the 300 pixels; 100 to 180 is
    // eight, 328 pixels, and nothing of the old picture would remain.
    const Case cases[] = {
        {"not moved", Grid(100), Grid(100), 0},
        {"moved by a row", Grid(100), Grid(110), kPair},
        {"moved by six rows", Grid(100), Grid(160), 6 * kPair},
        {"moved by a page", Grid(100), Grid(180), std::nullopt},
        {"moved back", Grid(100), Grid(90), std::nullopt},
        {"moved by part of a row", Grid(100), Grid(105), std::nullopt},
        {"nothing shown before", ScopeShown{}, Grid(110), std::nullopt},
        {"other phase", Grid(100), Grid(110, [](ScopeShown& s) { s.nOffset = 8; }), std::nullopt},
        {"other size", Grid(100), Grid(110, [](ScopeShown& s) { s.nHeight = 301; }), std::nullopt},
        {"other row length", Grid(100), Grid(110, [](ScopeShown& s) { s.nCellsPerRow = 11; }), std::nullopt},
        {"hex", Grid(100), Grid(110, [](ScopeShown& s) { s.bHex = true; }), std::nullopt},
        {"filter", Grid(100), Grid(110, [](ScopeShown& s) { s.bShowRx = false; }), std::nullopt},
        {"time column", Grid(100), Grid(110, [](ScopeShown& s) { s.nTimeWidth = 60; }), std::nullopt},
        {"a selection now", Grid(100), Grid(110, [](ScopeShown& s) { s.bHighlight = true; }), std::nullopt},
        {"a selection before", Grid(100, [](ScopeShown& s) { s.bHighlight = true; }), Grid(110), std::nullopt},
        {"stepped back at the end", Grid(100), Grid(110, [](ScopeShown& s) { s.bNatural = false; }),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        EXPECT_EQ(FollowShift(c.shown, c.now), c.shift);
        // Only the same picture at the same place needs no paint of its own.
        const bool bSame = c.shift == 0;
        EXPECT_EQ(ChangedRegion(c.shown, c.now).isEmpty(), bSame);
        // A usable shift does not shrink the region: 100 to 110 gives a shift of 41, yet the full
        // 400 by 300 is still reported.
        if (!bSame) {
            EXPECT_EQ(ChangedRegion(c.shown, c.now), QRegion(0, 0, c.now.nWidth, c.now.nHeight));
        }
    }
}

TEST(ScopeShownTest, APaintThatMissedAChangeLeavesNothingKnown)
{
    const QRegion all(0, 0, 400, 300);
    // The change covers 300 pixel rows and the paint 200, so the screen holds parts of two
    // pictures and neither state describes it.
    EXPECT_FALSE(ShownAfterPaint(Grid(100), Grid(110), QRegion(0, 0, 400, 200)).bValid);
    EXPECT_FALSE(ShownAfterPaint(ScopeShown{}, Grid(110), QRegion(0, 0, 10, 10)).bValid);
    // A paint of some cells of the picture shown, and a full paint.
    EXPECT_EQ(ShownAfterPaint(Grid(100), Grid(100), QRegion(0, 0, 10, 10)).nFirst, 100);
    const ScopeShown after = ShownAfterPaint(Grid(100), Grid(110, [](ScopeShown& s) { s.bHex = true; }), all);
    ASSERT_TRUE(after.bValid);
    EXPECT_TRUE(after.bHex);
    EXPECT_EQ(after.nFirst, 110);
}
