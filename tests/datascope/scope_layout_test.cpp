// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/scope_layout.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {
// Checks the arithmetic that lays out the cells: metrics from a font size, cells per row from a
// width, and the way between timeline positions and content coordinates. The other layout
// functions take the computed ScopeMetrics as input, so a wrong metric upsets their tests too.
// Those tests use size 9, where a cell is 24 wide, a row 20 high, a pair 41 high and the first
// cell starts at 32.
struct MetricsRow {
    int nFontSize, nCellWidth, nRowHeight, nPairHeight, nX0, nLabelX, nFontHeight;
};

TEST(ScopeLayout, MetricsForTheListedFontSizes)
{
    const MetricsRow rows[] = {
        {6, 16, 13, 27, 23, 4, -11},   {8, 21, 17, 35, 29, 5, -13},  {9, 24, 20, 41, 32, 6, -14},
        {10, 26, 21, 43, 35, 6, -18},  {12, 32, 26, 53, 41, 8, -20}, {14, 37, 30, 61, 47, 9, -22},
        {16, 42, 34, 69, 53, 10, -24},
    };
    for (const MetricsRow& row : rows) {
        const ScopeMetrics m = ComputeScopeMetrics(QByteArray::number(row.nFontSize));
        EXPECT_EQ(m.nFontSize, row.nFontSize);
        EXPECT_EQ(m.nCellWidth, row.nCellWidth) << row.nFontSize;
        EXPECT_EQ(m.nRowHeight, row.nRowHeight) << row.nFontSize;
        EXPECT_EQ(m.nPairHeight, row.nPairHeight) << row.nFontSize;
        EXPECT_EQ(m.nX0, row.nX0) << row.nFontSize;
        EXPECT_EQ(m.nLabelX, row.nLabelX) << row.nFontSize;
        EXPECT_EQ(m.nFontHeight, row.nFontHeight) << row.nFontSize;
        EXPECT_EQ(m.nSeparatorX, 3 * row.nFontSize);
    }
}

TEST(ScopeLayout, FontSizeTextTakesLeadingDigitsAndFallsBackToTheSmallestSize)
{
    // A leading zero stays decimal, a sign or a blank in front counts as no digits and gives 6,
    // and a number too long for an int ends at 1000.
    const struct {
        const char* text;
        int nSize;
    } cases[] = {{"9", 9},  {"12pt", 12}, {"010", 10},
                 {"", 6},   {"0", 6},     {"abc", 6},
                 {"-5", 6}, {" 9", 6},    {"99999999999999999999", 1000}};
    for (const auto& c : cases)
        EXPECT_EQ(FontSizeFromText(c.text), c.nSize) << c.text;
    EXPECT_EQ(ComputeScopeMetrics(0).nCellWidth, 16);
    EXPECT_EQ(ComputeScopeMetrics(-3).nFontSize, 6);
}

TEST(ScopeLayout, CellsPerRowNeverFallsBelowOne)
{
    const ScopeMetrics m = ComputeScopeMetrics(9); // x0 32, cell 24
    EXPECT_EQ(CellsPerRow(m, 800), (800 - 32) / 24);
    EXPECT_EQ(CellsPerRow(m, 32 + 24), 1);
    // One short of a whole cell: (55 - 32) / 24 is 0, which is raised to 1.
    EXPECT_EQ(CellsPerRow(m, 32 + 23), 1);
    EXPECT_EQ(CellsPerRow(m, 0), 1);
    EXPECT_EQ(CellsPerRow(m, -50), 1);
    EXPECT_EQ(ContentHeight(m, CellsPerRow(m, 0), 5), 5 * 41);
}

TEST(ScopeLayout, CellOriginsFollowTheRowPairs)
{
    const ScopeMetrics m = ComputeScopeMetrics(9);
    const CellOrigin first = CellOriginOf(m, 10, 0, false);
    EXPECT_EQ(first.nX, 32);
    EXPECT_EQ(first.nY, 0);
    // Position 13 with 10 cells per row is row 1, column 3; an Rx cell stands one row height, 20,
    // below its Tx cell.
    const CellOrigin rx = CellOriginOf(m, 10, 13, true);
    EXPECT_EQ(rx.nX, 32 + 3 * 24);
    EXPECT_EQ(rx.nY, 41 + 20);
    // Far down a large timeline the content coordinate exceeds an int.
    const CellOrigin far = CellOriginOf(m, 1, 100000000, false);
    // 4,100,000,000 is above the int limit of 2,147,483,647, so the product must be formed in 64
    // bits.
    EXPECT_EQ(far.nY, std::int64_t(100000000) * 41);
    EXPECT_EQ(ContentHeight(m, 1, 100000000), std::int64_t(100000000) * 41);
    EXPECT_EQ(ContentHeight(m, 10, 25), 2 * 41);
}

TEST(ScopeLayout, FirstPaintPositionStartsAtTheFirstVisiblePair)
{
    const ScopeMetrics m = ComputeScopeMetrics(9);
    EXPECT_EQ(FirstPaintPosition(m, 10, 0, 100), 0);
    EXPECT_EQ(FirstPaintPosition(m, 10, 40, 100), 0);
    EXPECT_EQ(FirstPaintPosition(m, 10, 41, 100), 10);
    // 208 / 41 is pair 5, and 5 * 10 cells gives position 50; the 3 left over do not matter.
    EXPECT_EQ(FirstPaintPosition(m, 10, 41 * 5 + 3, 100), 50);
    // Beyond the timeline: two rows earlier, never before 0.
    EXPECT_EQ(FirstPaintPosition(m, 10, 41 * 20, 100), 180);
    EXPECT_EQ(FirstPaintPosition(m, 10, 41 * 1, 5), 0);
}
} // namespace
