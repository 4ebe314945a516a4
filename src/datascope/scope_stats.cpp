// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_stats.h"

#include "datascope/capture_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <bit>

// Totals the records and bytes of each direction and measures turnarounds, the time from data in
// one direction to the next data in the other. CScopeStatsAccumulator takes records in arrival
// order, fed by TimelineStats or CaptureFileStats, and Result adds the percentiles. StatsText and
// StatsJson then write the same ScopeStats in two forms. Turnarounds are also counted in buckets
// that double in width, bucket 0 holding 0 ms alone.
std::uint32_t BucketFirstMs(int nBucket)
{
    return nBucket <= 0 ? 0 : std::uint32_t(1) << (nBucket - 1);
}

std::uint32_t BucketLastMs(int nBucket)
{
    if (nBucket <= 0)
        return 0;
    // Bucket 32 is handled apart because shifting a 32-bit value by 32 is undefined.
    return nBucket >= 32 ? 0xFFFFFFFFu : (std::uint32_t(1) << nBucket) - 1;
}

int BucketOf(std::uint32_t dwMs)
{
    // The number of significant bits: 5 ms has 29 leading zeros and lands in bucket 3, which
    // covers 4 to 7 ms. The result runs from 0 to 32, so the histogram needs 33 entries.
    return dwMs == 0 ? 0 : 32 - std::countl_zero(dwMs);
}

bool ScopeStats::Rate(const DirectionStats& direction, double& dBytesPerSecond) const
{
    // Both directions are divided by the same span, so their rates compare directly: 500 bytes in
    // 2000 ms are 250 bytes/s. Without a span the output argument stays untouched.
    if (SpanMs() == 0)
        return false;
    dBytesPerSecond = double(direction.nBytes) * 1000.0 / double(SpanMs());
    return true;
}

void CScopeStatsAccumulator::Add(bool bTx, std::uint32_t dwTime, int nDataLength, std::int64_t nRef)
{
    DirectionStats& own = bTx ? m_stats.tx : m_stats.rx;
    if (!own.bSeen)
        own.dwFirst = dwTime;
    own.bSeen = true;
    own.dwLast = dwTime;
    ++own.nRecords;
    own.nBytes += std::uint64_t(std::max(0, nDataLength));
    if (m_stats.nRecords++ == 0)
        m_stats.dwFirst = dwTime;
    m_stats.dwLast = dwTime;
    // A record without data counts as a record, but neither ends a turnaround nor starts one.
    if (nDataLength <= 0)
        return;
    // Only a change of direction is an answer, timed from the latest data before it: Tx at 100, Tx
    // at 130 and Rx at 150 give one turnaround of 20 ms.
    if (m_bHasLast && m_bLastTx != bTx) {
        // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
        const std::uint32_t dwMs = dwTime - m_dwLastTime;
        m_turnarounds.push_back(dwMs);
        ++m_stats.histogram[std::size_t(BucketOf(dwMs))];
        // The slowest list stays sorted, slowest first, at most kSlowest long.
        std::vector<ScopeAnswer>& slowest = m_stats.slowest;
        // Finds the place after entries of equal time, so ties stay in arrival order: 40 goes into
        // 90, 40, 10 at index 2. In a full list, an answer no slower than the last entry is
        // dropped.
        const auto at = std::upper_bound(slowest.begin(), slowest.end(), dwMs,
                                         [](std::uint32_t ms, const ScopeAnswer& a) { return ms > a.dwMs; });
        if (std::size_t(at - slowest.begin()) < kSlowest) {
            slowest.insert(at, {nRef, bTx ? ScopeDirection::Tx : ScopeDirection::Rx, dwTime, dwMs});
            if (slowest.size() > kSlowest)
                slowest.pop_back();
        }
    }
    m_bHasLast = true;
    m_bLastTx = bTx;
    m_dwLastTime = dwTime;
}

void CScopeStatsAccumulator::Reserve(std::int64_t nRecords)
{
    // Each record adds at most one turnaround, so the record count is an upper bound.
    m_turnarounds.reserve(std::size_t(std::max<std::int64_t>(0, nRecords)));
}

ScopeStats CScopeStatsAccumulator::Result()
{
    ScopeStats stats = m_stats;
    // Sorted in place: a copy would double the largest part of the memory.
    std::vector<std::uint32_t>& sorted = m_turnarounds;
    // Sorting loses the arrival order, which nothing else here needs; the slowest list has its own
    // copies.
    std::sort(sorted.begin(), sorted.end());
    stats.nAnswers = std::int64_t(sorted.size());
    if (sorted.empty())
        return stats;
    // Nearest rank: the smallest value with at least p % of the values at or below it.
    const auto rank = [&](int nPercent) {
        const std::size_t n = sorted.size();
        // The added 99 rounds the rank up: for 10 values, p90 gives 999 / 100 = 9, the ninth
        // smallest. The median of 4 values is the second, not a mean of the middle two.
        const std::size_t k = (n * std::size_t(nPercent) + 99) / 100;
        return sorted[std::max<std::size_t>(k, 1) - 1];
    };
    stats.dwMin = sorted.front();
    stats.dwMax = sorted.back();
    stats.dwMedian = rank(50);
    stats.dwP90 = rank(90);
    stats.dwP99 = rank(99);
    return stats;
}

ScopeStats TimelineStats(const CTimelineModel& timeline, int nFirst, int nLast)
{
    const bool bAll = nFirst < 0;
    // A record belongs to the range by its first position, so one that starts before nFirst is
    // left out even if it reaches in. With a negative nFirst, nLast is ignored.
    const auto inRange = [&](const TimelineRecordInfo& r) { return bAll || (r.nFirst >= nFirst && r.nFirst <= nLast); };
    CScopeStatsAccumulator accumulator;
    // Both directions are in arrival order: merged by sequence.
    const int nTx = timeline.RecordCount(ScopeDirection::Tx);
    const int nRx = timeline.RecordCount(ScopeDirection::Rx);
    for (int iTx = 0, iRx = 0; iTx < nTx || iRx < nRx;) {
        // The index checks come first so that Record is not asked past the end of either list.
        const bool bTakeTx = iRx >= nRx
                             || (iTx < nTx
                                 && timeline.Record(ScopeDirection::Tx, iTx).nSequence
                                        < timeline.Record(ScopeDirection::Rx, iRx).nSequence);
        const TimelineRecordInfo r = bTakeTx ? timeline.Record(ScopeDirection::Tx, iTx++)
                                             : timeline.Record(ScopeDirection::Rx, iRx++);
        if (inRange(r))
            accumulator.Add(bTakeTx, r.dwTime, r.nLength, r.nSequence);
    }
    return accumulator.Result();
}

ScopeStats CaptureFileStats(const CaptureContents& contents)
{
    CScopeStatsAccumulator accumulator;
    accumulator.Reserve(contents.nRecords);
    std::int64_t nNumber = 0;
    ForEachCaptureRecord(contents, [&](const CaptureRecord& record) {
        // Records are numbered from 1 in capture order, whereas TimelineStats passes the record's
        // sequence number as the reference.
        accumulator.Add(record.head.direction != 0, record.head.timeStamp, record.head.dataLength, ++nNumber);
    });
    return accumulator.Result();
}

namespace {
QByteArray Number(std::uint64_t n)
{
    return QByteArray::number(qulonglong(n));
}

QByteArray BucketText(int nBucket)
{
    const std::uint32_t dwFirst = BucketFirstMs(nBucket);
    const std::uint32_t dwLast = BucketLastMs(nBucket);
    // Buckets 0 and 1 hold a single value and read "0 ms" and "1 ms"; bucket 3 reads "4-7 ms".
    return dwFirst == dwLast ? Number(dwFirst) + " ms" : Number(dwFirst) + "-" + Number(dwLast) + " ms";
}

QByteArray DirectionText(const char* szName, const DirectionStats& direction, const ScopeStats& stats)
{
    QByteArray line = QByteArray(szName) + ": ";
    if (!direction.bSeen)
        return line + "none\n";
    double dRate = 0;
    line += Number(std::uint64_t(direction.nRecords)) + " records, " + Number(direction.nBytes) + " bytes, first "
            + Number(direction.dwFirst) + " ms, last " + Number(direction.dwLast) + " ms, rate ";
    line += stats.Rate(direction, dRate) ? QByteArray::number(dRate, 'f', 1) + " bytes/s" : QByteArray("-");
    return line + "\n";
}

QJsonObject DirectionJson(const DirectionStats& direction, const ScopeStats& stats)
{
    QJsonObject object{{QStringLiteral("records"), qint64(direction.nRecords)},
                       {QStringLiteral("bytes"), qint64(direction.nBytes)}};
    // A direction without records keeps its zero counts but gets no times, so a reader of the JSON
    // must expect these keys to be absent.
    if (direction.bSeen) {
        object.insert(QStringLiteral("first_ms"), qint64(direction.dwFirst));
        object.insert(QStringLiteral("last_ms"), qint64(direction.dwLast));
    }
    double dRate = 0;
    if (direction.bSeen && stats.Rate(direction, dRate))
        object.insert(QStringLiteral("rate_bytes_per_second"), dRate);
    return object;
}
} // namespace

QByteArray StatsText(const ScopeStats& stats)
{
    QByteArray text = "records: " + Number(std::uint64_t(stats.nRecords)) + "\n";
    text += DirectionText("Tx", stats.tx, stats);
    text += DirectionText("Rx", stats.rx, stats);
    if (stats.nRecords > 0)
        text += "span: " + Number(stats.SpanMs()) + " ms\n";
    text += "turnaround: " + Number(std::uint64_t(stats.nAnswers)) + " answers";
    if (stats.nAnswers > 0)
        text += ", min " + Number(stats.dwMin) + " ms, median " + Number(stats.dwMedian) + " ms, p90 "
                + Number(stats.dwP90) + " ms, p99 " + Number(stats.dwP99) + " ms, max " + Number(stats.dwMax) + " ms";
    text += "\n";
    // Without answers the text ends here, with no histogram or slowest heading.
    if (stats.nAnswers == 0)
        return text;
    text += "histogram:\n";
    for (int k = 0; k < kTurnaroundBuckets; ++k) {
        if (stats.histogram[std::size_t(k)] != 0)
            text += "  " + BucketText(k) + "\t" + Number(std::uint64_t(stats.histogram[std::size_t(k)])) + "\n";
    }
    text += "slowest answers:\n";
    for (const ScopeAnswer& answer : stats.slowest)
        text += "  record " + Number(std::uint64_t(answer.nRef))
                + (answer.direction == ScopeDirection::Tx ? " (Tx at " : " (Rx at ") + Number(answer.dwTime)
                + " ms): " + Number(answer.dwMs) + " ms\n";
    return text;
}

QByteArray StatsJson(const ScopeStats& stats)
{
    QJsonObject turnaround{{QStringLiteral("answers"), qint64(stats.nAnswers)}};
    if (stats.nAnswers > 0) {
        turnaround.insert(QStringLiteral("min_ms"), qint64(stats.dwMin));
        turnaround.insert(QStringLiteral("median_ms"), qint64(stats.dwMedian));
        turnaround.insert(QStringLiteral("p90_ms"), qint64(stats.dwP90));
        turnaround.insert(QStringLiteral("p99_ms"), qint64(stats.dwP99));
        turnaround.insert(QStringLiteral("max_ms"), qint64(stats.dwMax));
    }
    QJsonArray histogram;
    for (int k = 0; k < kTurnaroundBuckets; ++k) {
        if (stats.histogram[std::size_t(k)] != 0)
            histogram.append(QJsonObject{{QStringLiteral("from_ms"), qint64(BucketFirstMs(k))},
                                         {QStringLiteral("to_ms"), qint64(BucketLastMs(k))},
                                         {QStringLiteral("count"), qint64(stats.histogram[std::size_t(k)])}});
    }
    // Unlike the text, the JSON has both arrays even when they are empty; only the min to max keys
    // depend on there being answers.
    turnaround.insert(QStringLiteral("histogram"), histogram);
    QJsonArray slowest;
    for (const ScopeAnswer& answer : stats.slowest)
        slowest.append(
            QJsonObject{{QStringLiteral("record"), qint64(answer.nRef)},
                        {QStringLiteral("direction"),
                         answer.direction == ScopeDirection::Tx ? QStringLiteral("Tx") : QStringLiteral("Rx")},
                        {QStringLiteral("time_ms"), qint64(answer.dwTime)},
                        {QStringLiteral("turnaround_ms"), qint64(answer.dwMs)}});
    turnaround.insert(QStringLiteral("slowest"), slowest);
    QJsonObject root{{QStringLiteral("records"), qint64(stats.nRecords)},
                     {QStringLiteral("tx"), DirectionJson(stats.tx, stats)},
                     {QStringLiteral("rx"), DirectionJson(stats.rx, stats)},
                     {QStringLiteral("turnaround"), turnaround}};
    if (stats.nRecords > 0)
        root.insert(QStringLiteral("span_ms"), qint64(stats.SpanMs()));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
