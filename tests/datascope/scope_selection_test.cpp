// SPDX-License-Identifier: GPL-3.0-or-later
// Selection, copy and find of a DataScope without a window.

#include "capture_bytes.h"

#include "datascope/scope_selection.h"

#include <gtest/gtest.h>

namespace {
class CScopeSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_timeline.ResizeTimeline(1000));
        // Tx "ABCDEFGHIJ" at 0..9, Rx "xyz" after a pause at 10..12.
        Append({true, 6, 1000, "ABCDEFGHIJ"});
        Append({false, 6, 5000, "xyz"});
    }
    void Append(const TestRecord& r)
    {
        const QByteArray bytes = RecordBytes(r);
        ASSERT_TRUE(m_timeline.AppendRecord(RecordPointer(bytes), int(r.data.size())).bTaken);
    }

    CTimelineModel m_timeline;
    CScopeSelection m_selection{m_timeline};
};

TEST_F(CScopeSelectionTest, TheRangeIsOrderedAndKeptWithinTheTimeline)
{
    EXPECT_TRUE(m_selection.IsEmpty());
    m_selection.Select(7, 2);
    EXPECT_EQ(m_selection.First(), 2);
    EXPECT_EQ(m_selection.Last(), 7);
    m_selection.Extend(500);
    EXPECT_EQ(m_selection.Last(), 12);
    m_selection.Select(-1, -1);
    EXPECT_TRUE(m_selection.IsEmpty());
    EXPECT_FALSE(m_selection.HasAnchor());
    m_selection.Extend(3);
    EXPECT_TRUE(m_selection.IsEmpty()) << "no anchor, nothing to extend";
    m_selection.SelectAll();
    EXPECT_EQ(m_selection.First(), 0);
    EXPECT_EQ(m_selection.Last(), 12);
    m_selection.Clear();
    EXPECT_TRUE(m_selection.IsEmpty());
}

// The screen's rows start at multiples of the cells per row: a copy that
// starts mid-row keeps those columns, the cells before it blank.
TEST_F(CScopeSelectionTest, CopyKeepsTheScreensColumnsForASelectionStartingMidRow)
{
    m_selection.Select(6, 11);
    EXPECT_EQ(m_selection.CopyText(false, 4, false), QByteArray("Tx   GH\nRx\nTx IJ\nRx   xy\n"));
    EXPECT_EQ(m_selection.CopyText(false, 4, true), QByteArray("Tx       47 48\nRx\nTx 49 4A\nRx       78 79\n"));
    EXPECT_EQ(m_selection.CopyText(true, 4, false), QByteArray("Tx: 47 48 49 4A\nRx: 78 79\n"));
    m_selection.Select(0, 3);
    EXPECT_EQ(m_selection.CopyText(false, 4, false), QByteArray("Tx ABCD\nRx\n"));
}

TEST_F(CScopeSelectionTest, FindGoesOnFromTheMatchOrTheSelectionAndClearForgetsIt)
{
    Append({true, 6, 9000, "xyzAB"});
    // Tx "AB" at 0 and at 16; Rx "xyz" at 10, Tx "xyz" at 13.
    const TimelineMatch& first = m_selection.Find("AB", FindDirections::Both, true);
    ASSERT_TRUE(first.bFound);
    EXPECT_EQ(first.nFirst, 0);
    EXPECT_EQ(m_selection.Find("AB", FindDirections::Both, true).nFirst, 16);
    m_selection.ClearMatch();
    m_selection.Select(11, 11);
    const TimelineMatch& fromSelection = m_selection.Find("xyz", FindDirections::Both, true);
    ASSERT_TRUE(fromSelection.bFound);
    EXPECT_EQ(fromSelection.nFirst, 13);
    EXPECT_EQ(fromSelection.direction, ScopeDirection::Tx);
    EXPECT_FALSE(m_selection.Find("xyz", FindDirections::Tx, true).nFirst != 13);
    EXPECT_FALSE(m_selection.Find("nothing", FindDirections::Both, true).bFound);
    m_selection.Clear();
    EXPECT_FALSE(m_selection.Match().bFound);
}
} // namespace
