// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads a capture file while trusting none of it. The header must be there,
// or the file is refused. After it, records are taken in order for as long
// as each is complete; the first damage found (a record cut short, stray
// bytes, a missing or wrong trailer) ends the records there and is reported
// in strProblem: the records before it are kept and can be replayed.

#include "datascope/capture_format.h"
#include "datascope/timeline_model.h"
#include "devlink/wire.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class CMappedFile;

// Files above this size are refused: their replay would need more memory
// than a console window should take (four bytes per data byte).
inline constexpr qint64 kMaxCaptureFileSize = qint64(256) << 20;

struct CaptureContents {
    QByteArray bytes; // the whole file (over pMapping when the file is mapped)
    // The mapped file that bytes reads, kept while any copy of these contents lives.
    std::shared_ptr<const CMappedFile> pMapping;
    qint64 nRecordsEnd = 0; // records are complete from the header up to here
    std::int64_t nRecords = 0;
    std::int64_t nTxRecords = 0;
    std::uint64_t nTxData = 0; // data bytes of Tx records
    std::uint64_t nRxData = 0;
    bool bHasTrailer = false;
    std::uint32_t dwTrailer = 0;
    QString strProblem; // empty for a well-formed file: the first damage otherwise

    bool IsWellFormed() const { return strProblem.isEmpty(); }
    // Another program cut the mapped file short after it was read: records
    // read from it since may hold zeros instead of the file's bytes.
    bool IsCutShortSinceRead() const;
    // What the trailer should hold for the records.
    std::uint32_t ExpectedTrailer() const { return CaptureTrailerValue(nTxData, nRxData); }
    // Positions a replay needs: every data byte could stand on a position of
    // its own, and one more keeps the timeline's count plus the next record
    // below its capacity, so a replay is never cleared part-way.
    std::int64_t ReplayCapacity() const { return std::int64_t(nTxData + nRxData) + 1; }
};

// One complete record inside CaptureContents::bytes.
struct CaptureRecord {
    const std::uint8_t* pRecord = nullptr; // head, then the data
    ScopeRecordHead head;
    qint64 nOffset = 0;
};

// Said of a capture whose file another program cut short while it was read.
inline constexpr char kCutShortWhileReadText[] =
    "The file was cut short by another program while it was read: its records are not to be trusted.";

// Walks the complete records in file order. A walk over a mapped file that
// was cut short meanwhile ends before the first record it no longer holds.
class CCaptureRecordCursor {
public:
    explicit CCaptureRecordCursor(const CaptureContents& contents);
    bool Next(CaptureRecord& record);
    // The walk ended early: the file no longer holds the next record.
    bool IsCutShort() const { return m_bCutShort; }

private:
    bool StillInFile(const CaptureRecord& record, qint64 nEnd);

    const CaptureContents& m_contents;
    qint64 m_nOffset;
    qint64 m_nIntact = -1; // the file's intact size, once the mapping was found damaged
    bool m_bCutShort = false;
};

// Every complete record in file order; a mapped file's pages are given back
// behind the walk, so a walk over a large capture stays small. Whoever
// walks a file asks IsCutShortSinceRead before trusting what it took.
void ForEachCaptureRecord(const CaptureContents& contents, const std::function<void(const CaptureRecord&)>& take);

// From bytes already in memory. False (with the reason) only for a refusal:
// no capture header. Damage is reported in out.strProblem.
bool ParseCapture(QByteArray bytes, CaptureContents& out, QString* pRefusal);
// From a file, mapped instead of copied (its pages are given back as they
// are read): also refuses a file that cannot be read, is not a regular file
// (a FIFO or a device) or is above kMaxCaptureFileSize.
bool ReadCaptureFile(const QString& strPath, CaptureContents& out, QString* pRefusal);
// From a file already mapped, as ReadCaptureFile reads it after its checks.
bool ParseMappedCapture(std::shared_ptr<const CMappedFile> pMapping, CaptureContents& out, QString* pRefusal);
// From a stream read to its end (standard input); strName names it in the
// reasons. Refuses more than kMaxCaptureFileSize bytes.
bool ReadCaptureStream(QIODevice& in, const QString& strName, CaptureContents& out, QString* pRefusal);

// Gives a capture's records to a timeline a step at a time, so a window can
// show its progress (and be cancelled) between steps.
class CCaptureLoader {
public:
    // contents are kept (a shallow copy) for as long as the loader lives.
    CCaptureLoader(CaptureContents contents, CTimelineModel& model);
    CCaptureLoader(const CCaptureLoader&) = delete;
    CCaptureLoader& operator=(const CCaptureLoader&) = delete;
    ~CCaptureLoader();
    // Sizes the model with ReplayCapacity(); false, with the reason and the
    // model unchanged, when the memory cannot be had.
    bool Begin(QString* pError);
    // Up to nRecords more records; false once every record is in, or once
    // the file was found cut short (IsCutShort).
    bool Step(std::int64_t nRecords);
    // The file was cut short by another program while it was loaded: the
    // timeline may hold zeros instead of records and is to be loaded again.
    bool IsCutShort() const { return m_bCutShort; }
    std::int64_t Given() const { return m_nGiven; }
    // 0 .. 100.
    int Percent() const;

private:
    CaptureContents m_contents;
    CTimelineModel& m_model;
    CCaptureRecordCursor m_cursor;
    std::unique_ptr<class CPageReleaser> m_pReleaser;
    std::int64_t m_nGiven = 0;
    bool m_bCutShort = false;
};

// Sizes the model with ReplayCapacity() and gives it every complete record
// through AppendRecord, as the live view took them; the model keeps offsets
// into the contents' bytes instead of copies of the record heads. False, with the model
// unchanged, when the memory for the timeline cannot be had, or with
// kCutShortWhileReadText when the file was cut short meanwhile.
bool ReplayCapture(const CaptureContents& contents, CTimelineModel& model, QString* pError);
