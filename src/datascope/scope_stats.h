// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Traffic and turnaround figures of a run of DataScope records, the same
// for a capture file, a live view and a selection. Records are taken in
// arrival order. A turnaround is counted at each change of direction: from
// the time stamp of the last record of one direction to that of the first
// record of the other (the answer), modulo 2^32 ms as the device's clock.
// Records without data are counted but never answer.

#include "datascope/timeline_model.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <vector>

struct DirectionStats {
    std::int64_t nRecords = 0;
    std::uint64_t nBytes = 0;
    bool bSeen = false;
    std::uint32_t dwFirst = 0; // time stamps of the first and last record, ms
    std::uint32_t dwLast = 0;
};

// One answer: the record (its reference as given to Add), its direction and
// time stamp, and how long after the other direction it came.
struct ScopeAnswer {
    std::int64_t nRef = 0;
    ScopeDirection direction = ScopeDirection::Rx;
    std::uint32_t dwTime = 0;
    std::uint32_t dwMs = 0;
};

// Bucket 0 holds 0 ms, bucket k (1..32) holds 2^(k-1) .. 2^k - 1 ms.
inline constexpr int kTurnaroundBuckets = 33;
std::uint32_t BucketFirstMs(int nBucket);
std::uint32_t BucketLastMs(int nBucket);
int BucketOf(std::uint32_t dwMs);

struct ScopeStats {
    DirectionStats tx;
    DirectionStats rx;
    // Time stamps of the first and last record of either direction.
    std::uint32_t dwFirst = 0;
    std::uint32_t dwLast = 0;
    std::int64_t nRecords = 0;
    // Turnarounds: nearest-rank percentiles (p50 is the median).
    std::int64_t nAnswers = 0;
    std::uint32_t dwMin = 0, dwMedian = 0, dwP90 = 0, dwP99 = 0, dwMax = 0;
    std::array<std::int64_t, kTurnaroundBuckets> histogram{};
    // The ten slowest answers, slowest first; equal times in arrival order.
    std::vector<ScopeAnswer> slowest;

    // The span from the first to the last record, modulo 2^32 ms.
    std::uint32_t SpanMs() const { return dwLast - dwFirst; }
    // Data bytes per second of a direction over the whole span; false when
    // the span is 0.
    bool Rate(const DirectionStats& direction, double& dBytesPerSecond) const;
};

class CScopeStatsAccumulator {
public:
    static constexpr std::size_t kSlowest = 10;
    // One record in arrival order; nRef names it for the slowest list.
    void Add(bool bTx, std::uint32_t dwTime, int nDataLength, std::int64_t nRef);
    // Room for the turnarounds of so many records.
    void Reserve(std::int64_t nRecords);
    // Once, after the last Add.
    ScopeStats Result();

private:
    ScopeStats m_stats;
    std::vector<std::uint32_t> m_turnarounds;
    bool m_bHasLast = false;
    bool m_bLastTx = false;
    std::uint32_t m_dwLastTime = 0;
};

// The records of a timeline whose first position lies in nFirst .. nLast
// (the whole timeline for -1, -1), referenced by their arrival sequence.
ScopeStats TimelineStats(const CTimelineModel& timeline, int nFirst = -1, int nLast = -1);

struct CaptureContents;
// The complete records of a capture file, referenced by their number (1 for
// the first record, as the lines of the tool's dump).
ScopeStats CaptureFileStats(const CaptureContents& contents);

// The figures as the capture tool prints them: lines of text, or one JSON
// object (rates in bytes per second, times in ms).
QByteArray StatsText(const ScopeStats& stats);
QByteArray StatsJson(const ScopeStats& stats);
