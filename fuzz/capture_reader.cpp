// SPDX-License-Identifier: GPL-3.0-or-later
// A whole capture file through the reader and the replay. The replay runs
// twice: into the capacity the reader chooses, and into a small timeline
// that the records overflow, the way a damaged file could meet a live one.

#include "datascope/capture_reader.h"
#include "datascope/timeline_model.h"

#include <cstdlib>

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
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CaptureContents contents;
    QString strRefusal;
    if (!ParseCapture(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), contents, &strRefusal)) {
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

    CTimelineModel small;
    Require(small.ResizeTimeline(int(size % 61)));
    CCaptureRecordCursor again(contents);
    while (again.Next(record)) {
        small.AppendRecord(record.pRecord, record.head.dataLength);
        CheckModel(small);
    }
    return 0;
}
