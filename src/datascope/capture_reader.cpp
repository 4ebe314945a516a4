// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/capture_reader.h"

#include "datascope/capture_format.h"

#include "platform/core/mapped_file.h"
#include "platform/core/regular_file.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <climits>
#include <limits>

// A mapped file's pages go back to the system in steps of this size as
// they are walked, so a large capture never stays in memory as a whole.
constexpr qint64 kReleaseStep = qint64(16) << 20;

// Gives back the pages before nOffset once a step of them was walked.
class CPageReleaser {
public:
    // Without a mapping, as for a capture held in memory, Passed() does nothing.
    explicit CPageReleaser(const CMappedFile* pMapping) : m_pMapping(pMapping) {}
    void Passed(qint64 nOffset)
    {
        // Offsets must not go backwards. Nothing is released until 16777216 bytes have been walked
        // since the last release, which keeps the calls few even when records are small.
        if (m_pMapping && nOffset - m_nReleased >= kReleaseStep) {
            m_pMapping->Release(m_nReleased, nOffset - m_nReleased);
            m_nReleased = nOffset;
        }
    }

private:
    const CMappedFile* m_pMapping;
    qint64 m_nReleased = 0;
};

namespace {
const std::uint8_t* Bytes(const QByteArray& bytes)
{
    return reinterpret_cast<const std::uint8_t*>(bytes.constData());
}

// Judges what follows the last complete record and runs only when the walk itself found no damage.
// Fewer than 8 bytes are left here: 4 are the trailer, 0 means it is absent, and any other number
// is a broken tail. A wrong trailer is only reported; the records stay usable.
void CheckTrailer(CaptureContents& out)
{
    const qint64 nLeft = out.bytes.size() - out.nRecordsEnd;
    if (nLeft == kCaptureTrailerSize) {
        out.bHasTrailer = true;
        out.dwTrailer = ReadLE32(Bytes(out.bytes) + out.nRecordsEnd);
        if (out.dwTrailer != out.ExpectedTrailer())
            out.strProblem = QStringLiteral("The trailer holds %1, but the larger data total of the records is %2.")
                                 .arg(out.dwTrailer)
                                 .arg(out.ExpectedTrailer());
    } else if (nLeft == 0) {
        out.strProblem = QStringLiteral("The file ends after record %1 without its trailer.").arg(out.nRecords);
    } else {
        out.strProblem = QStringLiteral("%1 stray bytes at offset %2 after record %3: the file is cut short.")
                             .arg(nLeft)
                             .arg(out.nRecordsEnd)
                             .arg(out.nRecords);
    }
}
} // namespace

// The first record follows the file header directly, so contents must already have passed the
// header test.
CCaptureRecordCursor::CCaptureRecordCursor(const CaptureContents& contents)
    : m_contents(contents), m_nOffset(kCaptureHeaderSize)
{
}

// Gives out the next record, or false at the end or once the file turns out to be cut short. The
// second case is remembered, so later calls fail too. After false the record may be half filled
// and must not be used.
bool CCaptureRecordCursor::Next(CaptureRecord& record)
{
    if (m_bCutShort || m_nOffset + kScopeHeadSize > m_contents.nRecordsEnd)
        return false;
    record.pRecord = Bytes(m_contents.bytes) + m_nOffset;
    // A head on a page the file has lost reads as zeros and so announces no data; the test below
    // still catches it, because the last byte it touches is then the head's own.
    DecodeScopeHead(record.pRecord, kScopeHeadSize, record.head);
    record.nOffset = m_nOffset;
    const qint64 nEnd = m_nOffset + kScopeHeadSize + record.head.dataLength;
    if (!StillInFile(record, nEnd)) {
        m_bCutShort = true;
        return false;
    }
    // The offset moves on only after the record has passed the test.
    m_nOffset = nEnd;
    return true;
}

bool CCaptureRecordCursor::StillInFile(const CaptureRecord& record, qint64 nEnd)
{
    // A file changed since it was read may announce more than was counted.
    if (nEnd > m_contents.nRecordsEnd)
        return false;
    const CMappedFile* pMapping = m_contents.pMapping.get();
    if (!pMapping)
        return true;
    // The record's last byte is read first, so that a page the file no
    // longer has is found before the record is given out.
    const volatile std::uint8_t* pLast = record.pRecord + (nEnd - record.nOffset - 1);
    // The volatile read keeps the compiler from dropping an access whose value is not used. For a
    // record with 100 data bytes it touches byte 107, counted from the head.
    static_cast<void>(*pLast);
    if (!pMapping->IsDamaged())
        return true;
    // The intact size is asked for only once damage has shown, and is then kept for the records
    // that follow.
    if (m_nIntact < 0)
        m_nIntact = pMapping->IntactSize();
    // Records that end at or before the intact size are still good, even though the mapping is
    // damaged further on.
    return nEnd <= m_nIntact;
}

bool CaptureContents::IsCutShortSinceRead() const
{
    // Contents without a mapping own their bytes and cannot shrink.
    return pMapping && pMapping->IntactSize() < bytes.size();
}

namespace {
// Counts the complete records of out.bytes and finds the first damage.
void CountRecords(CaptureContents& out)
{
    // Everything counted is reset first, because this runs again over a shorter view when the file
    // shrinks during the walk.
    out.nRecords = out.nTxRecords = 0;
    out.nTxData = out.nRxData = 0;
    out.bHasTrailer = false;
    out.dwTrailer = 0;
    out.strProblem.clear();
    CPageReleaser releaser(out.pMapping.get());
    const qint64 nSize = out.bytes.size();
    const std::uint8_t* p = Bytes(out.bytes);
    qint64 nOffset = kCaptureHeaderSize;
    // A record head never fits in the 4 trailer bytes, so records run until
    // fewer than 8 bytes are left.
    while (nSize - nOffset >= kScopeHeadSize) {
        ScopeRecordHead head;
        DecodeScopeHead(p + nOffset, kScopeHeadSize, head);
        // A first record with 100 data bytes starts at 33 and ends at 33 + 8 + 100 = 141; in a
        // file of 145 bytes that leaves exactly the trailer.
        const qint64 nEnd = nOffset + kScopeHeadSize + head.dataLength;
        if (nEnd > nSize) {
            out.strProblem = QStringLiteral("Record %1 at offset %2 announces %3 data bytes, but only %4 follow: "
                                            "the file is cut short or damaged.")
                                 .arg(out.nRecords + 1)
                                 .arg(nOffset)
                                 .arg(head.dataLength)
                                 .arg(nSize - nOffset - kScopeHeadSize);
            // nOffset still points at the incomplete record's head, so nRecordsEnd leaves that
            // record out and a cursor never reaches it.
            break;
        }
        ++out.nRecords;
        if (head.direction != 0) {
            ++out.nTxRecords;
            out.nTxData += head.dataLength;
        } else {
            out.nRxData += head.dataLength;
        }
        nOffset = nEnd;
        releaser.Passed(nOffset);
    }
    // Inside the bytes also when a file cut short lost part of its header.
    out.nRecordsEnd = std::min(nOffset, nSize);
    if (out.strProblem.isEmpty())
        CheckTrailer(out);
}

// The common end of all the ways to read a capture. It returns false only for a wrong header;
// damage further on goes into strProblem and the complete records before it are kept. pMapping is
// null when bytes owns its memory.
bool ParseCaptureOf(QByteArray bytes, std::shared_ptr<const CMappedFile> pMapping, CaptureContents& out,
                    QString* pRefusal)
{
    out = CaptureContents();
    if (!StartsWithCaptureHeader(bytes)) {
        if (pRefusal)
            *pRefusal = QString::fromLatin1(kNotACaptureText);
        return false;
    }
    out.bytes = std::move(bytes);
    out.pMapping = std::move(pMapping);
    const qint64 nOpened = out.bytes.size();
    CountRecords(out);
    // A file cut short while it was walked reads as zeros past its new end:
    // its records are counted again over what it still holds.
    while (out.pMapping) {
        // Each further pass works on a strictly smaller size, so the loop ends even if the file
        // keeps shrinking.
        const qint64 nIntact = std::max<qint64>(0, out.pMapping->IntactSize());
        if (nIntact >= out.bytes.size())
            break;
        // This is a shorter view of the same mapped memory; nothing is copied.
        out.bytes = QByteArray::fromRawData(out.bytes.constData(), qsizetype(nIntact));
        CountRecords(out);
    }
    if (out.bytes.size() < nOpened) {
        // Whatever stands at the new end, records are missing after it.
        out.bHasTrailer = false;
        out.dwTrailer = 0;
        out.strProblem = QStringLiteral("The file was cut short from %1 to %2 bytes by another program while it "
                                        "was read; its records end after record %3.")
                             .arg(nOpened)
                             .arg(out.bytes.size())
                             .arg(out.nRecords);
    }
    return true;
}
} // namespace

bool ParseCapture(QByteArray bytes, CaptureContents& out, QString* pRefusal)
{
    return ParseCaptureOf(std::move(bytes), nullptr, out, pRefusal);
}

// Tests the file through an ordinary handle first and maps it only when header and size are
// acceptable. The header comes before the size, so a huge file of another kind is refused as no
// capture, not as too large.
bool ReadCaptureFile(const QString& strPath, CaptureContents& out, QString* pRefusal)
{
    out = CaptureContents();
    QFile file;
    if (!OpenRegularFileForReading(file, strPath, pRefusal))
        return false;
    const QByteArray head = file.read(kCaptureHeaderSize);
    if (!StartsWithCaptureHeader(head)) {
        if (pRefusal)
            *pRefusal = QString::fromLatin1(kNotACaptureText);
        return false;
    }
    if (file.size() > kMaxCaptureFileSize) {
        if (pRefusal)
            *pRefusal = QStringLiteral("%1 is too large to replay: %2 bytes, at most %3.")
                            .arg(QDir::toNativeSeparators(strPath))
                            .arg(file.size())
                            .arg(kMaxCaptureFileSize);
        return false;
    }
    file.close();
    auto pMapping = std::make_shared<CMappedFile>();
    if (!pMapping->Open(strPath, pRefusal))
        return false;
    // The mapping holds the size it was made with: a file that grows meanwhile
    // is read as it was; one cut short meanwhile reads as zeros past its new
    // end, which the walks find and report.
    if (pMapping->Size() > kMaxCaptureFileSize) {
        if (pRefusal)
            *pRefusal = QStringLiteral("%1 is too large to replay: %2 bytes, at most %3.")
                            .arg(QDir::toNativeSeparators(strPath))
                            .arg(pMapping->Size())
                            .arg(kMaxCaptureFileSize);
        return false;
    }
    // The path was opened a second time for the mapping, so the header is tested again there, on
    // the mapped bytes.
    return ParseMappedCapture(std::move(pMapping), out, pRefusal);
}

bool ParseMappedCapture(std::shared_ptr<const CMappedFile> pMapping, CaptureContents& out, QString* pRefusal)
{
    // The byte array only points into the mapping, so the two are handed on together and the
    // mapping must live as long as the bytes are used.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(pMapping->Data()),
                                                     qsizetype(pMapping->Size()));
    return ParseCaptureOf(bytes, std::move(pMapping), out, pRefusal);
}

// The cursor and the releaser are built from the member, since the parameter has been moved from
// by then; m_contents must therefore be declared before them.
CCaptureLoader::CCaptureLoader(CaptureContents contents, CTimelineModel& model)
    : m_contents(std::move(contents)),
      m_model(model),
      m_cursor(m_contents),
      m_pReleaser(std::make_unique<CPageReleaser>(m_contents.pMapping.get()))
{
}

CCaptureLoader::~CCaptureLoader() = default;

// Must succeed before the first Step(): it sizes the model for the whole capture.
bool CCaptureLoader::Begin(QString* pError)
{
    const std::int64_t nCapacity = m_contents.ReplayCapacity();
    // The range is tested before the cast, so a capacity beyond int is refused instead of being
    // cut to a wrong size.
    if (nCapacity > INT_MAX || !m_model.ResizeTimeline(int(nCapacity))) {
        if (pError)
            *pError = QStringLiteral("Not enough memory to replay the capture (%1 positions).").arg(nCapacity);
        return false;
    }
    // Records that are not Tx are Rx: 10 records with 4 Tx reserve 4 and 6.
    m_model.ReserveRecords(m_contents.nTxRecords, m_contents.nRecords - m_contents.nTxRecords);
    m_model.UseRecordHeadsOf(m_contents.bytes, m_contents.pMapping);
    return true;
}

// Gives the model up to nRecords more records and returns true while some are left, so a caller
// can load in slices and show Percent() between them. False means either finished or cut short;
// IsCutShort() tells which.
bool CCaptureLoader::Step(std::int64_t nRecords)
{
    CaptureRecord record;
    bool bEnded = false;
    for (std::int64_t i = 0; i < nRecords; ++i) {
        bEnded = !m_cursor.Next(record);
        if (bEnded)
            break;
        m_model.AppendRecord(record.pRecord, record.head.dataLength);
        // Passing the record's start, not its end, keeps the pages of the record just given out of
        // the release.
        m_pReleaser->Passed(record.nOffset);
        ++m_nGiven;
    }
    // Records given from pages the file no longer has were zeros.
    if (m_cursor.IsCutShort() || m_contents.IsCutShortSinceRead())
        m_bCutShort = true;
    // The count is compared too, so a slice that ends exactly on the last record reports the end
    // at once.
    return !bEnded && !m_bCutShort && m_nGiven < m_contents.nRecords;
}

int CCaptureLoader::Percent() const
{
    // The division rounds down, so 299 of 300 gives 99 and 100 appears only when all are given. An
    // empty capture counts as complete and avoids dividing by zero.
    return m_contents.nRecords > 0 ? int(m_nGiven * 100 / m_contents.nRecords) : 100;
}

// Loads the whole capture in one go. When the file is found cut short it returns false, but the
// records already appended stay in the model.
bool ReplayCapture(const CaptureContents& contents, CTimelineModel& model, QString* pError)
{
    CCaptureLoader loader(contents, model);
    if (!loader.Begin(pError))
        return false;
    // With the largest possible count a single Step() runs to the end, so the body has nothing to
    // do.
    while (loader.Step(std::numeric_limits<std::int64_t>::max())) {
    }
    if (loader.IsCutShort()) {
        if (pError)
            *pError = QString::fromLatin1(kCutShortWhileReadText);
        return false;
    }
    return true;
}

// Stops quietly if the file is cut short on the way; a caller that needs to know asks
// IsCutShortSinceRead() afterwards.
void ForEachCaptureRecord(const CaptureContents& contents, const std::function<void(const CaptureRecord&)>& take)
{
    CCaptureRecordCursor cursor(contents);
    CPageReleaser releaser(contents.pMapping.get());
    CaptureRecord record;
    while (cursor.Next(record)) {
        // The same record object is refilled each time, and its pRecord points into the contents,
        // so take must copy what it wants to keep.
        take(record);
        releaser.Passed(record.nOffset);
    }
}

// For input that cannot be mapped: the bytes are gathered in memory, then parsed without a
// mapping.
bool ReadCaptureStream(QIODevice& in, const QString& strName, CaptureContents& out, QString* pRefusal)
{
    out = CaptureContents();
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const qint64 n = in.read(chunk, sizeof chunk);
        if (n < 0) {
            if (pRefusal)
                *pRefusal = QStringLiteral("Cannot read %1: %2").arg(strName, in.errorString());
            return false;
        }
        if (n == 0)
            break;
        bytes.append(chunk, qsizetype(n));
        // Tested as soon as 33 bytes are there, so a long stream of another kind is refused early.
        // A first chunk of 20 bytes just waits for more.
        if (bytes.size() >= kCaptureHeaderSize && !StartsWithCaptureHeader(bytes)) {
            if (pRefusal)
                *pRefusal = QString::fromLatin1(kNotACaptureText);
            return false;
        }
        // The size is not known beforehand, so it is tested after each chunk; the buffer passes
        // the limit by at most one chunk of 65536 bytes.
        if (bytes.size() > kMaxCaptureFileSize) {
            if (pRefusal)
                *pRefusal = QStringLiteral("%1 is too large to replay: more than %2 bytes.")
                                .arg(strName)
                                .arg(kMaxCaptureFileSize);
            return false;
        }
    }
    // Catches streams that ended before a whole header arrived, including empty ones, which the
    // test in the loop lets through.
    if (!StartsWithCaptureHeader(bytes)) {
        if (pRefusal)
            *pRefusal = QString::fromLatin1(kNotACaptureText);
        return false;
    }
    return ParseCapture(std::move(bytes), out, pRefusal);
}
