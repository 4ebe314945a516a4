// SPDX-License-Identifier: GPL-3.0-or-later
// Statistics of a timeline (a live view and its selection) against those of
// the same records in a capture file.

#include "capture_bytes.h"

#include "datascope/capture_reader.h"
#include "datascope/scope_stats.h"

#include <gtest/gtest.h>

namespace {
// Checks the figures drawn from a timeline against values counted by hand and against the same
// records parsed from a capture. The bucket table fixes both ends of a range: 1023 still falls in
// bucket 10, 1024 opens bucket 11. The fixture then loads six records into a timeline; one test
// sends them through TimelineStats and CaptureFileStats alike, the other restricts the count to a
// range of positions.
TEST(ScopeStats, BucketsArePowersOfTwo)
{
    const struct {
        std::uint32_t dwMs;
        int nBucket;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {1023, 10}, {1024, 11}, {0xFFFFFFFFu, 32}};
    for (const auto& c : cases) {
        EXPECT_EQ(BucketOf(c.dwMs), c.nBucket) << c.dwMs;
        EXPECT_LE(BucketFirstMs(c.nBucket), c.dwMs);
        EXPECT_GE(BucketLastMs(c.nBucket), c.dwMs);
    }
}

class CTimelineStatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_timeline.ResizeTimeline(4096));
        for (const TestRecord& r : m_records) {
            // Named so that the bytes outlive the pointer taken from them for the append.
            const QByteArray bytes = RecordBytes(r);
            ASSERT_TRUE(m_timeline.AppendRecord(RecordPointer(bytes), int(r.data.size())).bTaken);
        }
    }
    // Polls 200 ms apart, answers after 4, 30 and 7 ms.
    std::vector<TestRecord> m_records = {{true, 6, 1000, "POLL1"}, {false, 6, 1004, "ANS1"}, {true, 6, 1200, "POLL2"},
                                         {false, 6, 1230, "ANS2"}, {true, 6, 1400, "POLL3"}, {false, 6, 1407, "ANS3"}};
    CTimelineModel m_timeline;
};

TEST_F(CTimelineStatsTest, TheWholeTimelineGivesTheFiguresOfItsCaptureFile)
{
    const ScopeStats live = TimelineStats(m_timeline);
    CaptureContents contents;
    ASSERT_TRUE(ParseCapture(CaptureBytes(m_records), contents, nullptr));
    const ScopeStats file = CaptureFileStats(contents);
    EXPECT_EQ(live.nRecords, 6);
    EXPECT_EQ(live.tx.nBytes, 15u);
    EXPECT_EQ(live.rx.nBytes, 12u);
    // Each change of direction counts, polls included: POLL2 comes 1200 - 1004 = 196 ms after
    // ANS1. Sorted, the waits are 4, 7, 30, 170, 196, so the median is 30.
    EXPECT_EQ(live.nAnswers, 5); // 4, 196, 30, 170, 7
    EXPECT_EQ(live.dwMax, 196u);
    EXPECT_EQ(live.dwMedian, 30u);
    // Compares the first 200 characters; the text after them may differ.
    EXPECT_EQ(StatsText(live).toStdString().substr(0, 200), StatsText(file).toStdString().substr(0, 200));
    EXPECT_EQ(live.nAnswers, file.nAnswers);
    EXPECT_EQ(live.histogram, file.histogram);
    // The slowest answer names its record: by sequence in the timeline.
    ASSERT_FALSE(live.slowest.empty());
    const std::optional<TimelineRecordInfo> pSlowest = m_timeline.RecordOfSequence(live.slowest[0].direction,
                                                                                   live.slowest[0].nRef);
    ASSERT_TRUE(pSlowest);
    // 1200 is POLL2, the record that ended the 196 ms wait.
    EXPECT_EQ(pSlowest->dwTime, 1200u);
}

TEST_F(CTimelineStatsTest, ASelectionCoversTheRecordsStartingInIt)
{
    ASSERT_EQ(m_timeline.RecordCount(ScopeDirection::Tx), 3);
    const TimelineRecordInfo poll2 = m_timeline.Record(ScopeDirection::Tx, 1);
    const TimelineRecordInfo ans2 = m_timeline.Record(ScopeDirection::Rx, 1);
    const TimelineRecordInfo* pPoll2 = &poll2;
    const TimelineRecordInfo* pAns2 = &ans2;
    // Both ends are inclusive, hence the - 1. The 196 ms before POLL2 is left out because ANS1
    // lies outside the range, which leaves one answer of 1230 - 1200 = 30 ms.
    const ScopeStats stats = TimelineStats(m_timeline, pPoll2->nFirst, pAns2->nFirst + pAns2->nLength - 1);
    EXPECT_EQ(stats.nRecords, 2);
    EXPECT_EQ(stats.nAnswers, 1);
    EXPECT_EQ(stats.dwMin, 30u);
    EXPECT_EQ(stats.SpanMs(), 30u);
    EXPECT_FALSE(m_timeline.RecordOfSequence(ScopeDirection::Tx, ans2.nSequence)) << "that sequence is an Rx record";
    ASSERT_TRUE(m_timeline.RecordOfSequence(ScopeDirection::Rx, ans2.nSequence));
    EXPECT_EQ(m_timeline.RecordOfSequence(ScopeDirection::Rx, ans2.nSequence)->dwSinceOther, 30u);
}
} // namespace
