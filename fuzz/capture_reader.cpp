// SPDX-License-Identifier: GPL-3.0-or-later
// A whole capture file through the reader and the replay, from memory and
// through the mapped file reader, which must agree. The replay runs twice:
// into the capacity the reader chooses, and into a small timeline that the
// records overflow, the way a damaged file could meet a live one. Every
// record the timeline keeps is read back through its kept offset.

#include "datascope/capture_reader.h"
#include "datascope/scope_stats.h"
#include "datascope/timeline_model.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <unistd.h>

namespace {
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckModel(const CTimelineModel& model)
{
    Require(model.Count() >= 0 && model.Count() <= model.Capacity());
    Require(model.TxIndex() <= model.Count() && model.RxIndex() <= model.Count());
    for (ScopeDirection direction : {ScopeDirection::Tx, ScopeDirection::Rx}) {
        for (int k = 0; k < model.RecordCount(direction); ++k) {
            const TimelineRecordInfo info = model.Record(direction, k);
            Require(info.nLength > 0 && info.nFirst >= 0 && info.nFirst + info.nLength <= model.Count());
            const std::optional<TimelineRecordInfo> at = model.RecordAt(direction, info.nFirst);
            Require(at && at->nSequence == info.nSequence);
        }
    }
}

// The same bytes as a file, through the mapped reader.
void CheckMappedReader(const std::uint8_t* data, std::size_t size, const CaptureContents& fromMemory, bool bRead)
{
    const QString strPath = QDir::temp().filePath(QStringLiteral("nms-fuzz-capture-%1.cap").arg(::getpid()));
    {
        QFile file(strPath);
        Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Require(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    CaptureContents mapped;
    QString strRefusal;
    const bool bMapped = ReadCaptureFile(strPath, mapped, &strRefusal);
    Require(bMapped == bRead);
    if (bMapped) {
        Require(mapped.bytes == fromMemory.bytes && mapped.nRecords == fromMemory.nRecords);
        Require(mapped.nRecordsEnd == fromMemory.nRecordsEnd && mapped.strProblem == fromMemory.strProblem);
        CTimelineModel model;
        Require(ReplayCapture(mapped, model, nullptr));
        CheckModel(model);
        Require(CaptureFileStats(mapped).nRecords == mapped.nRecords);
    }
    QFile::remove(strPath);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CaptureContents contents;
    QString strRefusal;
    const bool bRead = ParseCapture(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), contents,
                                    &strRefusal);
    if (size > 0)
        CheckMappedReader(data, size, contents, bRead);
    if (!bRead) {
        Require(!strRefusal.isEmpty());
        return 0;
    }
    Require(contents.nRecordsEnd <= contents.bytes.size());

    std::int64_t nRecords = 0;
    std::uint64_t nData = 0;
    CCaptureRecordCursor cursor(contents);
    CaptureRecord record;
    while (cursor.Next(record)) {
        ++nRecords;
        nData += record.head.dataLength;
        Require(record.nOffset + kScopeHeadSize + record.head.dataLength <= contents.nRecordsEnd);
    }
    Require(nRecords == contents.nRecords);
    Require(nData == contents.nTxData + contents.nRxData);

    CTimelineModel model;
    Require(ReplayCapture(contents, model, nullptr));
    CheckModel(model);
    Require(std::uint64_t(model.Count()) <= nData);

    const ScopeStats stats = TimelineStats(model);
    Require(stats.nAnswers < std::max<std::int64_t>(1, stats.nRecords));

    CTimelineModel small;
    Require(small.ResizeTimeline(int(size % 61)));
    small.UseRecordHeadsOf(contents.bytes);
    CCaptureRecordCursor again(contents);
    while (again.Next(record)) {
        small.AppendRecord(record.pRecord, record.head.dataLength);
        CheckModel(small);
    }
    return 0;
}
