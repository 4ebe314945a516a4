// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture_bytes.h"
#include "datascope/speed_codes.h"
#include "datascope/timeline_model.h"
#include "support/wire_table.h"

#include <gtest/gtest.h>

namespace {
TimelineAppend Append(CTimelineModel& model, const TestRecord& r)
{
    const QByteArray bytes = RecordBytes(r);
    return model.AppendRecord(RecordPointer(bytes), int(r.data.size()));
}

QByteArray Row(const CTimelineModel& model, ScopeDirection direction)
{
    QByteArray row;
    for (int i = 0; i < model.Count(); ++i)
        row += model.HasByte(direction, i) ? char(model.ByteAt(direction, i)) : ' ';
    return row;
}

struct PlacementCase {
    const char* name;
    std::vector<TestRecord> records;
    std::vector<int> firstPositions; // where each record starts
    const char* tx;
    const char* rx;
};

void PrintTo(const PlacementCase& c, std::ostream* os)
{
    *os << c.name;
}

class CPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(CPlacementTest, PlacesEachRecord)
{
    const PlacementCase& c = GetParam();
    CTimelineModel model;
    ASSERT_TRUE(model.ResizeTimeline(CTimelineModel::kLiveCapacity));
    for (std::size_t i = 0; i < c.records.size(); ++i) {
        const TimelineAppend result = Append(model, c.records[i]);
        ASSERT_TRUE(result.bTaken) << "record " << i;
        EXPECT_FALSE(result.bCleared);
        EXPECT_EQ(result.direction, c.records[i].bTx ? ScopeDirection::Tx : ScopeDirection::Rx);
        EXPECT_EQ(result.nFirst, c.firstPositions[i]) << "record " << i;
        EXPECT_EQ(result.nLength, c.records[i].data.size());
    }
    EXPECT_EQ(Row(model, ScopeDirection::Tx), QByteArray(c.tx));
    EXPECT_EQ(Row(model, ScopeDirection::Rx), QByteArray(c.rx));
    EXPECT_EQ(model.Count(), std::max(model.TxIndex(), model.RxIndex()));
}

// At 9600 bit/s a character takes 1043 us.
INSTANTIATE_TEST_SUITE_P(
    Timeline, CPlacementTest,
    ::testing::Values(
        // Started 1,000,871 us, before 10 ms after the Tx record: k = 8, and
        // 5 - 8 is below the Rx index, so the answer stands under the request.
        PlacementCase{"rx_under_tx", {{true, 6, 1000, "ABCDE"}, {false, 6, 1004, "xyz"}}, {0, 0}, "ABCDE", "xyz  "},
        PlacementCase{
            "rx_after_tx", {{true, 6, 1000, "ABCDE"}, {false, 6, 1030, "xyz"}}, {0, 5}, "ABCDE   ", "     xyz"},
        // 20 Tx bytes; 3 Rx bytes stamped at the same moment began 13,129 us
        // before 10 ms after it: 12 characters back from position 20.
        PlacementCase{"overlap_k_back",
                      {{true, 6, 1000, "ABCDEFGHIJKLMNOPQRST"}, {false, 6, 1000, "xyz"}},
                      {0, 8},
                      "ABCDEFGHIJKLMNOPQRST",
                      "        xyz         "},
        // Tx continues within 2 x 1043 + 10000 us at its own index although
        // the Rx burst has written further in the meantime.
        PlacementCase{"continuation_past_other",
                      {{true, 6, 1000, "AB"}, {false, 6, 1001, "0123456789"}, {true, 6, 1005, "CD"}},
                      {0, 0, 2},
                      "ABCD      ",
                      "0123456789"},
        PlacementCase{
            "same_direction_continues", {{true, 6, 1000, "ABC"}, {true, 6, 1013, "DEF"}}, {0, 3}, "ABCDEF", "      "},
        // Long after everything: behind the longer of the two rows.
        PlacementCase{"after_everything",
                      {{true, 6, 1000, "AB"}, {false, 6, 1001, "0123"}, {true, 6, 9000, "CD"}},
                      {0, 0, 4},
                      "AB  CD",
                      "0123  "},
        // k = 13129 / 1043 = 12 back from Tx index 13 would be position 1,
        // inside "0123456789", which came earlier: the answer starts where
        // its request "ABC" starts.
        PlacementCase{"k_back_stops_at_the_latest_other_record",
                      {{true, 6, 1000, "0123456789"}, {true, 6, 1100, "ABC"}, {false, 6, 1100, "xyz"}},
                      {0, 10, 10},
                      "0123456789ABC",
                      "          xyz"},
        // Fast polling at 230400 bit/s (44 us): 8-byte requests, 2-byte
        // answers 1 ms later, every 3 ms. Both directions continue their
        // bursts; each answer still starts under its own request, not under
        // an earlier one.
        PlacementCase{"polling_230400_short_answers",
                      {{true, 11, 1000, "REQUEST1"},
                       {false, 11, 1001, "a1"},
                       {true, 11, 1003, "REQUEST2"},
                       {false, 11, 1004, "a2"},
                       {true, 11, 1006, "REQUEST3"},
                       {false, 11, 1007, "a3"}},
                      {0, 0, 8, 8, 16, 16},
                      "REQUEST1REQUEST2REQUEST3",
                      "a1      a2      a3      "},
        // Fast polling at 115200 bit/s (88 us): 2-byte requests, 6-byte
        // answers 2 ms later, every 5 ms. A request never starts before
        // the answer that came before it.
        PlacementCase{"polling_115200_long_answers",
                      {{true, 10, 2000, "r1"},
                       {false, 10, 2002, "AAAAA1"},
                       {true, 10, 2005, "r2"},
                       {false, 10, 2007, "BBBBB2"},
                       {true, 10, 2010, "r3"},
                       {false, 10, 2012, "CCCCC3"},
                       {true, 10, 2015, "r4"}},
                      {0, 0, 2, 6, 6, 12, 12},
                      "r1r2  r3    r4    ",
                      "AAAAA1BBBBB2CCCCC3"}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

// Once cleared, no record of either direction lies behind the next one.
TEST(TimelineModel, ClearForgetsWhereTheLatestRecordsStarted)
{
    CTimelineModel model;
    ASSERT_TRUE(model.ResizeTimeline(64));
    Append(model, {true, 6, 1000, "0123456789"});
    Append(model, {false, 6, 1005, "ab"});
    Append(model, {true, 6, 1100, "AB"}); // starts at 10
    model.ClearTimeline();
    // Before the clear it would have had to start at 10, where "AB" starts.
    EXPECT_EQ(Append(model, {false, 6, 1101, "cd"}).nFirst, 0);
}

// Each byte knows its record: time stamp and the time since the other
// direction's latest record (the answer time), for tooltips and the time
// column.
TEST(TimelineModel, RecordsAreFoundByPosition)
{
    CTimelineModel model;
    ASSERT_TRUE(model.ResizeTimeline(64));
    Append(model, {true, 6, 1000, "ABCDE"}); // Tx 0..4
    Append(model, {false, 6, 1004, "xyz"});  // Rx 0..2, 4 ms after the request
    Append(model, {false, 6, 1030, ""});     // holds no position
    Append(model, {true, 6, 1100, "FG"});    // Tx 5..6, 96 ms after the last answer that holds data
    struct Case {
        ScopeDirection direction;
        int nPosition;
        bool bFound;
        std::uint32_t dwTime;
        bool bHasOther;
        std::uint32_t dwSinceOther;
    };
    const Case cases[] = {
        {ScopeDirection::Tx, 0, true, 1000, false, 0}, {ScopeDirection::Tx, 4, true, 1000, false, 0},
        {ScopeDirection::Rx, 2, true, 1004, true, 4},  {ScopeDirection::Rx, 3, false, 0, false, 0},
        {ScopeDirection::Tx, 6, true, 1100, true, 96}, {ScopeDirection::Tx, 7, false, 0, false, 0},
        {ScopeDirection::Rx, -1, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nPosition);
        const std::optional<TimelineRecordInfo> pInfo = model.RecordAt(c.direction, c.nPosition);
        ASSERT_EQ(pInfo.has_value(), c.bFound);
        if (!pInfo)
            continue;
        EXPECT_EQ(pInfo->dwTime, c.dwTime);
        EXPECT_EQ(pInfo->bHasOther, c.bHasOther);
        EXPECT_EQ(pInfo->dwSinceOther, c.dwSinceOther);
    }
    // The first record that starts in a range: Tx and Rx both start at 0,
    // the Tx record came first.
    ASSERT_TRUE(model.FirstRecordStartingIn(0, 4));
    EXPECT_EQ(model.FirstRecordStartingIn(0, 4)->direction, ScopeDirection::Tx);
    ASSERT_TRUE(model.FirstRecordStartingIn(1, 8));
    EXPECT_EQ(model.FirstRecordStartingIn(1, 8)->dwTime, 1100u);
    EXPECT_FALSE(model.FirstRecordStartingIn(1, 5));
    model.ClearTimeline();
    EXPECT_FALSE(model.RecordAt(ScopeDirection::Tx, 0));
    // After a clear the other direction's last record before it still counts.
    Append(model, {false, 6, 1150, "z"});
    ASSERT_TRUE(model.RecordAt(ScopeDirection::Rx, 0));
    EXPECT_EQ(model.RecordAt(ScopeDirection::Rx, 0)->dwSinceOther, 50u);
}

// A made-up pair (the closing texts) stamped with StackedTime stands one
// record above the other, after everything, whatever came before.
TEST(TimelineModel, APairStampedWithTheStackedTimeStandsAfterEverythingOneAboveTheOther)
{
    const std::vector<std::vector<TestRecord>> befores = {
        {},
        {{true, 6, 70000, "REQUEST"}, {false, 6, 70004, "ANSWER-LONGER"}},
        {{false, 11, 5, "rx only"}, {false, 11, 6, "more"}},
        {{true, 0, 4294967000u, "near the wrap"}, {false, 3, 4294967290u, "x"}},
    };
    for (std::size_t k = 0; k < befores.size(); ++k) {
        SCOPED_TRACE(k);
        CTimelineModel model;
        ASSERT_TRUE(model.ResizeTimeline(4096));
        for (const TestRecord& r : befores[k])
            Append(model, r);
        const int nBefore = model.Count();
        const QByteArray text(44, 'C');
        const std::uint32_t dwTime = model.StackedTime(int(text.size()), 0);
        const TimelineAppend tx = Append(model, {true, 0, dwTime, text});
        const TimelineAppend rx = Append(model, {false, 0, dwTime, text});
        EXPECT_EQ(tx.nFirst, nBefore);
        EXPECT_EQ(rx.nFirst, nBefore);
        EXPECT_EQ(model.Count(), nBefore + 44);
    }
}

TEST(TimelineModel, StartsEmptyWithTheStartCharacterTime)
{
    CTimelineModel model;
    ASSERT_TRUE(model.ResizeTimeline(64));
    EXPECT_EQ(model.Capacity(), 64);
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(model.CharTime(), 1034);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(model.TxData()[i], 0xFF);
        EXPECT_EQ(model.RxData()[i], 0xFF);
        EXPECT_EQ(model.TxMark()[i], 0xFF);
        EXPECT_EQ(model.RxMark()[i], 0xFF);
    }
}

TEST(TimelineModel, SpeedCodeAboveElevenKeepsTheCharacterTime)
{
    CTimelineModel model;
    ASSERT_TRUE(model.ResizeTimeline(64));
    Append(model, {true, 12, 1000, "A"});
    EXPECT_EQ(model.CharTime(), 1034);
    Append(model, {true, 10, 2000, "B"});
    EXPECT_EQ(model.CharTime(), 88);
    Append(model, {false, 255, 3000, "C"});
    EXPECT_EQ(model.CharTime(), 88);
    Append(model, {false, 0, 4000, "D"});
    EXPECT_EQ(model.CharTime(), 66667);
}

TEST(TimelineModel, LengthMismatchIsIgnored)
{
    CTimelineModel model;
    ASSERT_TRUE(model.ResizeTimeline(64));
    const QByteArray bytes = RecordBytes({true, 3, 1000, "ABCDE"});
    for (int n : {4, 6, 0, -1}) {
        const TimelineAppend result = model.AppendRecord(RecordPointer(bytes), n);
        EXPECT_FALSE(result.bTaken) << n;
    }
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(model.TxTime(), 0u);
    EXPECT_EQ(model.CharTime(), 1034);
    EXPECT_EQ(model.TxMark()[0], 0xFF);
}

TEST(TimelineModel, ReachingTheCapacityClearsAndShowsTheRecordAlone)
{
    CTimelineModel model;
    ASSERT_TRUE(model.ResizeTimeline(CTimelineModel::kLiveCapacity));
    const QByteArray full(0xFFFF, 'a');
    std::uint32_t dwTime = 1000;
    // Sixteen records of 65535 bytes fill 1,048,560 positions; the next
    // one would reach the capacity.
    for (int i = 0; i < 16; ++i, dwTime += 100000)
        ASSERT_FALSE(Append(model, {true, 6, dwTime, full}).bCleared);
    ASSERT_EQ(model.Count(), 16 * 0xFFFF);
    const TimelineAppend result = Append(model, {false, 6, dwTime, "xyz"});
    EXPECT_TRUE(result.bTaken);
    EXPECT_FALSE(result.bCleared);
    const TimelineAppend last = Append(model, {true, 6, dwTime + 100000, full});
    EXPECT_TRUE(last.bCleared);
    EXPECT_EQ(last.nFirst, 0);
    EXPECT_EQ(model.Count(), 0xFFFF);
    EXPECT_EQ(model.RxIndex(), 0);
    EXPECT_FALSE(model.HasByte(ScopeDirection::Rx, 0));
    EXPECT_FALSE(model.HasByte(ScopeDirection::Tx, 0xFFFF));
    EXPECT_TRUE(model.HasByte(ScopeDirection::Tx, 0xFFFE));
}

TEST(TimelineModel, ClearKeepsTimesAndCharacterTime)
{
    CTimelineModel model;
    ASSERT_TRUE(model.ResizeTimeline(64));
    Append(model, {true, 8, 1000, "AB"});
    Append(model, {false, 8, 1001, "C"});
    model.ClearTimeline();
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(model.TxIndex(), 0);
    EXPECT_EQ(model.RxIndex(), 0);
    EXPECT_EQ(model.TxTime(), 1000u);
    EXPECT_EQ(model.RxTime(), 1001u);
    EXPECT_EQ(model.CharTime(), 261);
    EXPECT_FALSE(model.HasByte(ScopeDirection::Tx, 0));
    EXPECT_EQ(model.TxData()[0], 0xFF);
}

// A record longer than the whole timeline cannot be shown; it is refused
// without touching the arrays (the sanitizers watch the bounds).
TEST(TimelineModel, RecordLongerThanTheCapacityIsRefused)
{
    CTimelineModel model;
    ASSERT_TRUE(model.ResizeTimeline(8));
    Append(model, {true, 6, 1000, "AB"});
    EXPECT_FALSE(Append(model, {true, 6, 1001, "123456789"}).bTaken);
    EXPECT_EQ(model.Count(), 2);
    const TimelineAppend exact = Append(model, {false, 6, 9000, "12345678"});
    EXPECT_TRUE(exact.bTaken);
    EXPECT_TRUE(exact.bCleared);
    EXPECT_EQ(model.Count(), 8);

    CTimelineModel empty;
    EXPECT_FALSE(Append(empty, {true, 6, 1000, "A"}).bTaken);
    EXPECT_TRUE(Append(empty, {true, 6, 1000, ""}).bTaken);
    EXPECT_EQ(empty.Count(), 0);
}

TEST(TimelineModel, RecordAbove8000DataBytesIsTakenWhole)
{
    CTimelineModel model;
    ASSERT_TRUE(model.ResizeTimeline(CTimelineModel::kLiveCapacity));
    QByteArray data(20000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    ASSERT_TRUE(Append(model, {true, 6, 1000, data}).bTaken);
    ASSERT_EQ(model.Count(), 20000);
    for (int i = 0; i < data.size(); ++i)
        ASSERT_EQ(model.ByteAt(ScopeDirection::Tx, i), std::uint8_t(data[i])) << i;
}

TEST(TimelineModel, ResizeReplacesTheArraysAndRefusesANegativeCapacity)
{
    CTimelineModel model;
    ASSERT_TRUE(model.ResizeTimeline(16));
    Append(model, {true, 6, 1000, "ABCD"});
    EXPECT_FALSE(model.ResizeTimeline(-1));
    EXPECT_EQ(model.Capacity(), 16);
    EXPECT_TRUE(model.HasByte(ScopeDirection::Tx, 3));

    ASSERT_TRUE(model.ResizeTimeline(32));
    EXPECT_EQ(model.Capacity(), 32);
    EXPECT_EQ(model.Count(), 4);
    EXPECT_FALSE(model.HasByte(ScopeDirection::Tx, 3));
    // Positions that no longer exist are not kept in use.
    ASSERT_TRUE(model.ResizeTimeline(2));
    EXPECT_EQ(model.Count(), 0);
    ASSERT_TRUE(model.ResizeTimeline(0));
    EXPECT_EQ(model.TxData(), nullptr);
    EXPECT_FALSE(model.HasByte(ScopeDirection::Rx, 0));
}

// Time stamps of the device wrap at 2^32 ms, and microsecond values at 2^32.
TEST(TimelineModel, TimeArithmeticWrapsWithoutFault)
{
    CTimelineModel model;
    ASSERT_TRUE(model.ResizeTimeline(256));
    EXPECT_TRUE(Append(model, {true, 0, 0xFFFFFFF0u, QByteArray(100, 'a')}).bTaken);
    EXPECT_TRUE(Append(model, {false, 0, 5, QByteArray(100, 'b')}).bTaken);
    EXPECT_TRUE(Append(model, {true, 0, 0x7FFFFFFFu, "c"}).bTaken);
    EXPECT_LE(model.Count(), model.Capacity());
}

// The scope records written out by hand: each field is read where the
// layout puts it (direction, speed code, data length, time stamp, data).
TEST(TimelineModel, TakesTheHandWrittenScopeRecords)
{
    for (const wire_table::ScopeRow& row : wire_table::ScopeRows()) {
        SCOPED_TRACE(row.name);
        CTimelineModel model;
        ASSERT_TRUE(model.ResizeTimeline(CTimelineModel::kLiveCapacity));
        const std::uint8_t* record = row.frame.data() + kFrameHeadSize;
        const TimelineAppend result = model.AppendRecord(record, int(row.frame.size()) - kScopeFrameOverhead);
        ASSERT_TRUE(result.bTaken);
        const ScopeDirection direction = row.head.direction != 0 ? ScopeDirection::Tx : ScopeDirection::Rx;
        EXPECT_EQ(result.direction, direction);
        EXPECT_EQ(result.nLength, row.head.dataLength);
        EXPECT_EQ(model.CharTime(), CharTimeForSpeedCode(row.head.speedCode));
        EXPECT_EQ(model.LatestTime(), row.head.timeStamp);
        ASSERT_EQ(model.RecordCount(direction), 1);
        const TimelineRecordInfo info = model.Record(direction, 0);
        EXPECT_EQ(info.nLength, row.head.dataLength);
        EXPECT_EQ(info.dwTime, row.head.timeStamp);
        wire_table::Bytes data;
        for (int i = info.nFirst; i < info.nFirst + info.nLength; ++i)
            data.push_back(model.ByteAt(direction, i));
        EXPECT_EQ(data, row.data);
    }
}
} // namespace
