// SPDX-License-Identifier: GPL-3.0-or-later
// DataScope throughput: records into the timeline, finding bytes over a
// full timeline, and the replay of a 64 MB capture beside a plain read of
// the same file.

#include "datascope/capture_format.h"
#include "datascope/capture_reader.h"
#include "datascope/timeline_find.h"
#include "datascope/timeline_model.h"
#include "devlink/wire.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

// Every allocation of the program is counted, so the benchmark can show
// that taking a record allocates nothing.
namespace {
// The benchmarks share one generator of alternating Tx and Rx records, which they append straight
// to a timeline or write to a capture file. Replaced global allocation operators count calls, and
// the append benchmark reads that count before and after its loop. The capture is created by
// whichever file benchmark first asks for its path, and the replay and the plain read then use the
// same file so that their throughputs can be compared.
std::atomic<std::int64_t> g_nAllocations{0};
} // namespace

// The default new[] calls this operator, so arrays are counted too; direct calls to malloc do not
// pass through here. A request for 0 bytes still takes 1, because new must return a non-null
// pointer. Relaxed order is enough for a plain count.
void* operator new(std::size_t n)
{
    g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

// Has to be replaced along with new: the memory comes from malloc and must go back through free.
void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {
constexpr int kRecordData = 1024;
constexpr qint64 kCaptureSize = qint64(64) << 20;

// Request and answer 1 ms apart, pairs 200 ms apart: the answers stand
// under their requests.
std::vector<QByteArray> AlternatingRecords(int nRecords)
{
    std::vector<QByteArray> records;
    records.reserve(std::size_t(nRecords));
    for (int i = 0; i < nRecords; ++i) {
        // The letter fills the whole record, head included, and EncodeScopeHead then overwrites
        // the head. Letters repeat every 26 records, so record 27 holds b again.
        QByteArray record(kScopeHeadSize + kRecordData, char('a' + i % 26));
        // Even records are Tx and odd ones Rx. Records 4 and 5 form the third pair, at 1000 + 2 *
        // 200 = 1400 ms and 1401 ms.
        const ScopeRecordHead head{std::uint8_t(i % 2 == 0 ? 1 : 0), 10, std::uint16_t(kRecordData),
                                   std::uint32_t(1000 + (i / 2) * 200 + i % 2)};
        EncodeScopeHead(head, reinterpret_cast<std::uint8_t*>(record.data()));
        records.push_back(record);
    }
    return records;
}

void BM_AppendRecord(benchmark::State& state)
{
    // Built before the loop, so making records costs neither time nor allocations in the
    // measurement.
    const std::vector<QByteArray> records = AlternatingRecords(4096);
    CTimelineModel model;
    if (!model.ResizeTimeline(CTimelineModel::kLiveCapacity)) {
        state.SkipWithError("no memory for the timeline");
        return;
    }
    std::size_t i = 0;
    // Read after the timeline has been sized, so that setup does not count against the records.
    const std::int64_t nAllocationsBefore = g_nAllocations.load();
    for (auto _ : state) {
        const QByteArray& record = records[i];
        benchmark::DoNotOptimize(
            model.AppendRecord(reinterpret_cast<const std::uint8_t*>(record.constData()), kRecordData));
        i = (i + 1) % records.size();
    }
    const std::int64_t nAllocations = g_nAllocations.load() - nAllocationsBefore;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kRecordData);
    // An average over the iterations: 0 means no counted allocation at all, while a rare one shows
    // as a small fraction, such as 10 in a million records as 0.00001.
    state.counters["allocations_per_record"] = double(nAllocations) / double(state.iterations());
}
BENCHMARK(BM_AppendRecord);

// A search that finds nothing reads every position of both directions of a
// timeline of 1 M positions (the live window's capacity).
void BM_Find1MPositions(benchmark::State& state)
{
    const std::vector<QByteArray> records = AlternatingRecords(2000);
    CTimelineModel model;
    if (!model.ResizeTimeline(CTimelineModel::kLiveCapacity)) {
        state.SkipWithError("no memory for the timeline");
        return;
    }
    for (const QByteArray& record : records) {
        // Stops while there is still room for more than one record, so the fill does not run into
        // the capacity. The 2000 records make 1000 pairs of 1024 positions, about a million, as
        // each answer shares its request's positions.
        if (model.Count() + kRecordData >= CTimelineModel::kLiveCapacity - kRecordData)
            break;
        model.AppendRecord(reinterpret_cast<const std::uint8_t*>(record.constData()), kRecordData);
    }
    // Letters only in the data: "a!" is found nowhere, "za" ends every other row.
    const QByteArray absent("a!");
    for (auto _ : state)
        benchmark::DoNotOptimize(FindInTimeline(model, absent, FindDirections::Both, {}, true));
    state.counters["positions"] = model.Count();
    // Each position counts once, although the search reads both directions there.
    state.SetItemsProcessed(std::int64_t(state.iterations()) * model.Count());
}
BENCHMARK(BM_Find1MPositions)->Unit(benchmark::kMillisecond);

// One 64 MB capture, written once for the whole run.
const QString& CapturePath()
{
    // Static, so the directory and the capture last until the program ends. It must be declared
    // before the path, whose initializer uses it.
    static QTemporaryDir dir;
    static const QString strPath = [] {
        const QString strFile = dir.filePath(QStringLiteral("bench.cap"));
        QFile file(strFile);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(kCaptureHeader, kCaptureHeaderSize);
        // Only whole records are written, so the file ends up less than one record short of 64 MB.
        // The 4 is the trailer.
        const int nRecords = int((kCaptureSize - kCaptureHeaderSize - 4) / (kScopeHeadSize + kRecordData));
        std::uint32_t dwTx = 0;
        std::uint32_t dwRx = 0;
        const std::vector<QByteArray> records = AlternatingRecords(nRecords);
        for (int i = 0; i < nRecords; ++i) {
            file.write(records[std::size_t(i)]);
            (i % 2 == 0 ? dwTx : dwRx) += kRecordData;
        }
        std::uint8_t trailer[4];
        // The trailer takes the larger of the two directions' byte totals: five records would give
        // Tx 3072 and Rx 2048, so 3072.
        WriteLE32(trailer, dwTx > dwRx ? dwTx : dwRx);
        file.write(reinterpret_cast<const char*>(trailer), 4);
        return strFile;
    }();
    return strPath;
}

void BM_ReplayCapture64MB(benchmark::State& state)
{
    // Fetched before the loop, so writing the capture on first use is not timed.
    const QString& strPath = CapturePath();
    qint64 nBytes = 0;
    for (auto _ : state) {
        // New contents and a new model each time, so every iteration reads the file again and
        // replays into an empty timeline. The format is checked before the replay, and any failure
        // ends the benchmark.
        CaptureContents contents;
        CTimelineModel model;
        if (!ReadCaptureFile(strPath, contents, nullptr) || !contents.IsWellFormed()
            || !ReplayCapture(contents, model, nullptr)) {
            state.SkipWithError("replay failed");
            return;
        }
        benchmark::DoNotOptimize(model.Count());
        nBytes += contents.bytes.size();
    }
    state.SetBytesProcessed(nBytes);
}
// Wall time, because waiting for the disk does not show up in CPU time.
BENCHMARK(BM_ReplayCapture64MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline for the replay: it counts bytes the same way, so the gap between the two rates is
// the cost of checking the records and placing them in the timeline.
void BM_PlainRead64MB(benchmark::State& state)
{
    const QString& strPath = CapturePath();
    qint64 nBytes = 0;
    for (auto _ : state) {
        QFile file(strPath);
        if (!file.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the capture");
            return;
        }
        const QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.constData());
        nBytes += bytes.size();
    }
    state.SetBytesProcessed(nBytes);
}
BENCHMARK(BM_PlainRead64MB)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
