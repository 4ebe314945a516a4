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

// Files above this size are refused: their replay would need more memory
// than a console window should take (four bytes per data byte).
inline constexpr qint64 kMaxCaptureFileSize = qint64(256) << 20;

struct CaptureContents {
    QByteArray bytes;                // the whole file
    qint64 nRecordsEnd = 0;          // records are complete from the header up to here
    std::int64_t nRecords = 0;
    std::int64_t nTxRecords = 0;
    std::uint64_t nTxData = 0;       // data bytes of Tx records
    std::uint64_t nRxData = 0;
    bool bHasTrailer = false;
    std::uint32_t dwTrailer = 0;
    QString strProblem;              // empty for a well-formed file: the first damage otherwise

    bool IsWellFormed() const { return strProblem.isEmpty(); }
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

// Walks the complete records in file order.
class CCaptureRecordCursor {
public:
    explicit CCaptureRecordCursor(const CaptureContents& contents);
    bool Next(CaptureRecord& record);

private:
    const CaptureContents& m_contents;
    qint64 m_nOffset;
};

// From bytes already in memory. False (with the reason) only for a refusal:
// no capture header. Damage is reported in out.strProblem.
bool ParseCapture(QByteArray bytes, CaptureContents& out, QString* pRefusal);
// From a file: also refuses a file that cannot be read, is not a regular
// file (a FIFO or a device) or is above kMaxCaptureFileSize.
bool ReadCaptureFile(const QString& strPath, CaptureContents& out, QString* pRefusal);
// From a stream read to its end (standard input); strName names it in the
// reasons. Refuses more than kMaxCaptureFileSize bytes.
bool ReadCaptureStream(QIODevice& in, const QString& strName, CaptureContents& out, QString* pRefusal);

// Sizes the model with ReplayCapacity() and gives it every complete record
// through AppendRecord, as the live view took them. False, with the model
// unchanged, when the memory for the timeline cannot be had.
bool ReplayCapture(const CaptureContents& contents, CTimelineModel& model, QString* pError);
