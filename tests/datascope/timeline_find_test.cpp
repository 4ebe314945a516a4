// SPDX-License-Identifier: GPL-3.0-or-later
// Finding bytes in a timeline, the find bar's patterns, and the text and
// hex forms of a selected range.

#include "capture_bytes.h"
#include "datascope/timeline_find.h"
#include "datascope/timeline_text.h"

#include <gtest/gtest.h>

namespace {

// Tx "AB" at 0, Rx "xAB" at 0 (under it), then Tx "CAB" later at 3 and
// Rx "ABy" after everything: "AB" is found at Tx 0, Rx 1, Tx 4, Rx 6.
class CTimelineFindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The four records end at position 8, so 64 positions hold them without a clear.
        ASSERT_TRUE(m_model.ResizeTimeline(64));
        for (const TestRecord& r : std::vector<TestRecord>{
                 {true, 6, 1000, "AB"}, {false, 6, 1003, "xAB"}, {true, 6, 2000, "CAB"}, {false, 6, 3000, "ABy"}}) {
            // Kept in a local because AppendRecord reads the record through a pointer into these
            // bytes.
            const QByteArray bytes = RecordBytes(r);
            // The length passed must equal the one in the record, or the model does not take it.
            ASSERT_TRUE(m_model.AppendRecord(RecordPointer(bytes), int(r.data.size())).bTaken);
        }
    }

    CTimelineModel m_model;
};

// One expected match; nLast is the position of its last byte, not the one after it.
struct Step {
    ScopeDirection direction;
    int nFirst;
    int nLast;
};

TEST_F(CTimelineFindTest, NextAndPreviousVisitEveryMatchInOrderAndWrap)
{
    // Fixes the layout first, so that a change in how records are placed fails here and not as a
    // wrong match below.
    ASSERT_EQ(TimelineRangeText(m_model, 0, 8, 64, false), QByteArray("Tx AB CAB\nRx xAB   ABy\n"));
    struct Case {
        FindDirections directions;
        std::vector<Step> forward; // from the start, one more than the matches: the wrap
    };
    const Case cases[] = {
        {FindDirections::Both,
         {{ScopeDirection::Tx, 0, 1},
          {ScopeDirection::Rx, 1, 2},
          {ScopeDirection::Tx, 4, 5},
          {ScopeDirection::Rx, 6, 7},
          {ScopeDirection::Tx, 0, 1}}},
        {FindDirections::Tx, {{ScopeDirection::Tx, 0, 1}, {ScopeDirection::Tx, 4, 5}, {ScopeDirection::Tx, 0, 1}}},
        {FindDirections::Rx, {{ScopeDirection::Rx, 1, 2}, {ScopeDirection::Rx, 6, 7}, {ScopeDirection::Rx, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.directions));
        // A default FindFrom starts before everything: a match at position 0 is still found.
        FindFrom from;
        for (const Step& step : c.forward) {
            const TimelineMatch match = FindInTimeline(m_model, "AB", c.directions, from, true);
            ASSERT_TRUE(match.bFound);
            EXPECT_EQ(match.direction, step.direction);
            EXPECT_EQ(match.nFirst, step.nFirst);
            EXPECT_EQ(match.nLast, step.nLast);
            // The next search goes on behind this place. From Tx 0 it finds Rx 1, the nearest
            // match by position in either row.
            from = {match.nFirst, match.direction};
        }
        // Backwards from the first match wraps to the last, then walks back.
        const Step& first = c.forward.front();
        from = {first.nFirst, first.direction};
        // The + 1 skips the wrap entry, which repeats the first match. For both directions the
        // walk is Rx 6, Tx 4, Rx 1, Tx 0.
        for (auto it = c.forward.rbegin() + 1; it != c.forward.rend(); ++it) {
            const TimelineMatch match = FindInTimeline(m_model, "AB", c.directions, from, false);
            ASSERT_TRUE(match.bFound);
            EXPECT_EQ(match.direction, it->direction);
            EXPECT_EQ(match.nFirst, it->nFirst);
            from = {match.nFirst, match.direction};
        }
    }
}

TEST_F(CTimelineFindTest, AMatchSpansTheGapsOfItsDirectionButNothingElseIsFound)
{
    // Tx bytes in position order: A B _ C A B: "BC" spans the empty position 2;
    // Rx "x A B _ _ _ A B y": "BA" spans three.
    const TimelineMatch span = FindInTimeline(m_model, "BC", FindDirections::Tx, {}, true);
    ASSERT_TRUE(span.bFound);
    EXPECT_EQ(span.nFirst, 1);
    EXPECT_EQ(span.nLast, 3);
    // The Tx bytes without gaps are ABCAB, where no B is followed by an A.
    const TimelineMatch gap = FindInTimeline(m_model, "BA", FindDirections::Tx, {}, true);
    EXPECT_FALSE(gap.bFound);
    // Both searches each row by itself: B at Rx 2 and A at Rx 6 match, and bytes of the two rows
    // are not joined.
    const TimelineMatch rx = FindInTimeline(m_model, "BA", FindDirections::Both, {}, true);
    ASSERT_TRUE(rx.bFound);
    EXPECT_EQ(rx.direction, ScopeDirection::Rx);
    EXPECT_EQ(rx.nFirst, 2);
    EXPECT_EQ(rx.nLast, 6);
    // The y is the last Rx byte, so "yz" would run past the end. An empty pattern finds nothing
    // instead of matching everywhere.
    for (const QByteArray& missing : {QByteArray("AC"), QByteArray("yz"), QByteArray()})
        EXPECT_FALSE(FindInTimeline(m_model, missing, FindDirections::Both, {}, true).bFound) << missing.constData();
    // This model has not been given a capacity, so the search must cope with having no positions.
    CTimelineModel empty;
    EXPECT_FALSE(FindInTimeline(empty, "A", FindDirections::Both, {}, true).bFound);
}

TEST(FindPattern, TextAndHexBytes)
{
    struct Case {
        const char* text;
        bool bHex;
        bool bOk;
        QByteArray expected;
    };
    // Hex takes either letter case and spaces between or around the bytes. A half byte spoils the
    // whole input: "41 4" yields nothing, not "A". Empty hex text is valid and gives an empty
    // pattern.
    const Case cases[] = {
        {"OK\r", false, true, "OK\r"}, {"0D 0A", true, true, "\r\n"}, {"0d0a ff", true, true, "\r\n\xff"},
        {"  41  ", true, true, "A"},   {"4", true, false, {}},        {"41 4", true, false, {}},
        {"4G", true, false, {}},       {"", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts with old content to show that a failed parse empties the pattern too.
        QByteArray pattern("old");
        QString strError;
        EXPECT_EQ(ParseFindPattern(QString::fromLatin1(c.text), c.bHex, pattern, &strError), c.bOk);
        EXPECT_EQ(pattern, c.expected);
        EXPECT_EQ(strError.isEmpty(), c.bOk);
    }
}

// Rows begin at multiples of the width, as on the screen; cells before the
// range are blank.
TEST_F(CTimelineFindTest, ARangeCopiesAsRowPairsAndAsHexPerDirection)
{
    // Width 2 gives the rows 0-1, 2-3 and 4-5. Position 0 lies before the range, so the x is blank
    // and B and A stand in the second cell; blanks at the end of a row are dropped.
    EXPECT_EQ(TimelineRangeText(m_model, 1, 4, 2, false), QByteArray("Tx  B\nRx  A\nTx  C\nRx B\nTx A\nRx\n"));
    // Position 4 is the fifth cell of its row, so four blank cells of three columns each come
    // before 41.
    EXPECT_EQ(TimelineRangeText(m_model, 4, 4, 8, true), QByteArray("Tx             41\nRx\n"));
    // This form closes the gaps: B, C and A from Tx 1, 3 and 4 stand side by side.
    EXPECT_EQ(TimelineRangeHex(m_model, 1, 4), QByteArray("Tx: 42 43 41\nRx: 41 42\n"));
    // Tx has no byte from 6 to 8, so its line is left out, whereas the row form keeps an empty
    // one.
    EXPECT_EQ(TimelineRangeHex(m_model, 6, 8), QByteArray("Rx: 41 42 79\n"));
    EXPECT_TRUE(TimelineRangeHex(m_model, 40, 50).isEmpty());
}

} // namespace

namespace {
TEST(TimelinePlace, APositionOrADeviceTimeLeadsToItsCells)
{
    CTimelineModel model;
    ASSERT_TRUE(model.ResizeTimeline(256));
    for (const TestRecord& r :
         std::vector<TestRecord>{{true, 6, 1000, "ABCDE"}, {false, 6, 1004, "xyz"}, {true, 6, 2000, "FG"}}) {
        const QByteArray bytes = RecordBytes(r);
        ASSERT_TRUE(model.AppendRecord(RecordPointer(bytes), int(r.data.size())).bTaken);
    }
    // "FG" comes long after the rest and holds the last two positions, 5 and 6 of the 7 in use.
    const int nFg = model.Count() - 2;
    // A bare number is a position; with "ms", in either case and with or without a space, it is a
    // time stamp and leads to the whole record. The stamp must match exactly: 1500 lies between
    // two records and leads nowhere. 99999999999 does not fit the 32 bits of a stamp.
    const struct {
        const char* szText;
        int nFirst; // -1: nowhere
        int nLast;
    } cases[] = {
        {"0", 0, 0},
        {" 3 ", 3, 3},
        {"1000 ms", 0, 4},
        {"1004ms", 0, 2},
        {"2000 MS", nFg, nFg + 1},
        {"1500 ms", -1, -1},
        {"999999", -1, -1},
        {"-1", -1, -1},
        {"ms", -1, -1},
        {"abc", -1, -1},
        {"", -1, -1},
        {"99999999999 ms", -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szText);
        const std::optional<TimelinePlace> place = FindTimelinePlace(model, QString::fromLatin1(c.szText));
        ASSERT_EQ(place.has_value(), c.nFirst >= 0);
        if (place) {
            EXPECT_EQ(place->nFirst, c.nFirst);
            EXPECT_EQ(place->nLast, c.nLast);
        }
    }
}
} // namespace
