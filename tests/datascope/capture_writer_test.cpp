// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/file_bytes.h"
#include "capture_bytes.h"
#include "datascope/capture_format.h"
#include "datascope/capture_writer.h"
#include "support/syscall_watch.h"
#include "support/wire_table.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>


namespace {
// Checks the capture file byte by byte as the writer produces it: a 33-byte header, each record as
// an 8-byte head with its data, and a 4-byte trailer holding the larger of the two direction
// totals. A writer goes through Start, WriteRecord and Finish; then SaveAs moves the temporary
// file away or Discard deletes it. The last tests cover the proposed file name, the trailer value
// and the completion of a capture left without its trailer. Write encodes a test record and passes
// the length of its data only.
bool Write(CCaptureWriter& writer, const TestRecord& r)
{
    const QByteArray bytes = RecordBytes(r);
    return writer.WriteRecord(RecordPointer(bytes), int(r.data.size()));
}

TEST(CaptureWriter, StartAndFinishWithoutDataGiveHeaderAndZeroTrailer)
{
    CCaptureWriter writer;
    QString strError;
    ASSERT_TRUE(writer.Start(&strError)) << strError.toStdString();
    const QFileInfo info(writer.TempPath());
    EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(info.fileName().startsWith(QLatin1String("PortDataScop")));
    ASSERT_TRUE(writer.Finish(&strError)) << strError.toStdString();
    const QByteArray bytes = ReadAll(writer.TempPath());
    // 33 header bytes without a terminating zero, plus the 4-byte trailer.
    ASSERT_EQ(bytes.size(), 37);
    EXPECT_EQ(bytes.left(33), QByteArray("Varnothell Sendaric Captured File"));
    EXPECT_EQ(bytes.right(4), QByteArray(4, '\0'));
    writer.Discard();
    EXPECT_FALSE(QFile::exists(info.filePath()));
}

TEST(CaptureWriter, RecordsAsReceivedAndTheLargerTotalAsTrailer)
{
    CCaptureWriter writer;
    ASSERT_TRUE(writer.Start(nullptr));
    const std::vector<TestRecord> records = SmallCaptureRecords();
    for (const TestRecord& r : records)
        ASSERT_TRUE(Write(writer, r));
    EXPECT_EQ(writer.TxCaptured(), 10u);
    EXPECT_EQ(writer.RxCaptured(), 3u);
    // Each record reaches the file as it is written.
    EXPECT_EQ(QFileInfo(writer.TempPath()).size(), 33 + 3 * 8 + 13);
    ASSERT_TRUE(writer.Finish(nullptr));
    const QByteArray bytes = ReadAll(writer.TempPath());
    EXPECT_EQ(bytes.size(), 74);
    // Ten in little-endian order, unlike the numbers in the record heads, which have their high
    // byte first; the 10 Tx bytes win over the 3 Rx bytes.
    EXPECT_EQ(bytes.right(4), QByteArray::fromHex("0A000000"));
    EXPECT_EQ(bytes, CaptureBytes(records));
    writer.Discard();
}

// The hand-written scope records: each counts for the direction its first
// byte names, and reaches the file byte for byte.
TEST(CaptureWriter, CountsTheHandWrittenRecordsByTheirDirection)
{
    CCaptureWriter writer;
    ASSERT_TRUE(writer.Start(nullptr));
    std::uint64_t nTx = 0, nRx = 0;
    QByteArray written;
    for (const wire_table::ScopeRow& row : wire_table::ScopeRows()) {
        // A capture keeps the record without the frame around it, so the pointer skips the frame
        // head.
        const std::uint8_t* record = row.frame.data() + kFrameHeadSize;
        // The overhead is everything in the frame that is not data; WriteRecord adds the record
        // head to this length by itself.
        const int nDataLength = int(row.frame.size()) - kScopeFrameOverhead;
        ASSERT_TRUE(writer.WriteRecord(record, nDataLength)) << row.name;
        (row.head.direction != 0 ? nTx : nRx) += row.data.size();
        written.append(reinterpret_cast<const char*>(record), kScopeHeadSize + nDataLength);
    }
    EXPECT_EQ(writer.TxCaptured(), nTx);
    EXPECT_EQ(writer.RxCaptured(), nRx);
    ASSERT_TRUE(writer.Finish(nullptr));
    EXPECT_EQ(ReadAll(writer.TempPath()).mid(33, written.size()), written);
    writer.Discard();
}

TEST(CaptureWriter, SecondStartDoesNotRestartTheCapture)
{
    CCaptureWriter writer;
    ASSERT_TRUE(writer.Start(nullptr));
    ASSERT_TRUE(Write(writer, {true, 6, 1000, "AB"}));
    const QString strPath = writer.TempPath();
    QString strError;
    // The writer refuses a second Start, whereas the session's Start returns true and keeps the
    // running capture.
    EXPECT_FALSE(writer.Start(&strError));
    EXPECT_FALSE(strError.isEmpty());
    EXPECT_EQ(writer.TempPath(), strPath);
    ASSERT_TRUE(writer.Finish(nullptr));
    // One header and one record: the refused Start wrote nothing into the open file.
    EXPECT_EQ(ReadAll(strPath), CaptureBytes({{true, 6, 1000, "AB"}}));
    writer.Discard();
}

TEST(CaptureWriter, SaveReplacesAnExistingFileAndDiscardDeletes)
{
    QTemporaryDir dir;
    const QString strTarget = dir.filePath(QStringLiteral("p0401030905.cap"));
    ASSERT_TRUE(WriteBytesToFile(strTarget, "old contents"));
    CCaptureWriter writer;
    ASSERT_TRUE(writer.Start(nullptr));
    ASSERT_TRUE(Write(writer, {false, 6, 1000, "xyz"}));
    ASSERT_TRUE(writer.Finish(nullptr));
    const QString strTemp = writer.TempPath();
    QString strError;
    ASSERT_TRUE(writer.SaveAs(strTarget, &strError)) << strError.toStdString();
    EXPECT_FALSE(QFile::exists(strTemp));
    EXPECT_EQ(ReadAll(strTarget), CaptureBytes({{false, 6, 1000, "xyz"}}));

    CCaptureWriter cancelled;
    ASSERT_TRUE(cancelled.Start(nullptr));
    ASSERT_TRUE(cancelled.Finish(nullptr));
    const QString strCancelled = cancelled.TempPath();
    cancelled.Discard();
    EXPECT_FALSE(QFile::exists(strCancelled));
}

TEST(CaptureWriter, FailedSaveKeepsTheTemporaryFileAndSaysWhere)
{
    QTemporaryDir dir;
    CCaptureWriter writer;
    ASSERT_TRUE(writer.Start(nullptr));
    ASSERT_TRUE(writer.Finish(nullptr));
    QString strError;
    // The missing folders are not created on the way, so the move fails; the finished capture
    // stays where it was and the error text gives that path.
    EXPECT_FALSE(writer.SaveAs(dir.filePath(QStringLiteral("missing/folder/a.cap")), &strError));
    EXPECT_TRUE(QFile::exists(writer.TempPath()));
    EXPECT_TRUE(strError.contains(writer.TempPath())) << strError.toStdString();
    writer.Discard();
}

TEST(CaptureWriter, UnwritableFolderLeavesNoCaptureState)
{
    QTemporaryDir dir;
    QString strError;
    CCaptureWriter writer;
    EXPECT_FALSE(writer.Start(&strError, dir.filePath(QStringLiteral("does/not/exist"))));
    EXPECT_FALSE(strError.isEmpty());
    // A failed Start leaves the writer closed and without a path, so a later record is turned down
    // instead of going anywhere.
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_TRUE(writer.TempPath().isEmpty());
    EXPECT_FALSE(Write(writer, {true, 6, 1000, "A"}));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// A full disk stands in as a file size limit: the write that fails is
// reported, nothing after it is written, and Finish says so.
TEST(CaptureWriter, WriteErrorIsReportedNotLost)
{
    QTemporaryDir dir;
    CCaptureWriter writer;
    ASSERT_TRUE(writer.Start(nullptr, dir.path()));
    // Set after Start. The header and two records of 28 bytes end at 89, so the third write
    // crosses 100 and fails, which ends the loop.
    CFileSizeLimit limit(100);
    ASSERT_TRUE(limit.IsSet());
    bool bAllWritten = true;
    for (int i = 0; i < 10 && bAllWritten; ++i)
        bAllWritten = Write(writer, {true, 6, std::uint32_t(1000 + i), QByteArray(20, 'a')});
    // Called while the limit still holds and after a failed write; it must return false even
    // though the first records are in the file.
    const bool bFinished = writer.Finish(nullptr);
    limit.Lift();
    EXPECT_FALSE(bAllWritten);
    EXPECT_TRUE(writer.HasFailed());
    EXPECT_FALSE(bFinished);
    EXPECT_FALSE(writer.ErrorText().isEmpty());
    // Up to 11 bytes of the third record may have landed after byte 89, so only the upper bound is
    // checked.
    EXPECT_LE(QFileInfo(writer.TempPath()).size(), 100);
    writer.Discard();
}

TEST(CaptureFormat, ProposedNameIsYearMonthDayHourMinute)
{
    // Seconds are dropped, not rounded: 09:05:59 gives 0905.
    EXPECT_EQ(ProposedCaptureName(QDateTime(QDate(2004, 1, 3), QTime(9, 5, 59))), QStringLiteral("p0401030905.cap"));
    EXPECT_EQ(ProposedCaptureName(QDateTime(QDate(2003, 12, 25), QTime(14, 30))), QStringLiteral("p0312251430.cap"));
    // Only two digits of the year are kept, so 2100 becomes 00.
    EXPECT_EQ(ProposedCaptureName(QDateTime(QDate(2100, 10, 31), QTime(23, 59))), QStringLiteral("p0010312359.cap"));
}
} // namespace

namespace {
TEST(CaptureTrailer, HoldsTheLargerTotalAndStopsAtItsTopValue)
{
    struct Case {
        std::uint64_t nTx;
        std::uint64_t nRx;
        std::uint32_t dwTrailer;
    };
    // The trailer has 32 bits but the totals have 64, so the larger total is capped. 0x100000005
    // cut to 32 bits would read as 5, a plausible but false count.
    const Case cases[] = {
        {0, 0, 0},
        {10, 3, 10},
        {3, 10, 10},
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu},
        {0x100000000u, 0, 0xFFFFFFFFu}, // would wrap to 0
        {5, 0x100000005u, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptureTrailerValue(c.nTx, c.nRx), c.dwTrailer) << c.nTx << " " << c.nRx;
}

// A capture left without its trailer (the console ended mid-capture) is
// completed, and only reported complete once the trailer is on the disk.
TEST(CaptureRecovery, TheTrailerIsWrittenAndSyncedBeforeSuccess)
{
    QTemporaryDir dir;
    const std::vector<TestRecord> records = SmallCaptureRecords();
    const QByteArray whole = CaptureBytes(records);
    const QString strPath = dir.filePath(QStringLiteral("PortDataScop1.tmp"));
    // One leftover has no trailer, the other two bytes of one. Both must end up as the same whole
    // file, so the two stray bytes are replaced, not kept in front of a new trailer.
    for (const QByteArray& left : {whole.left(whole.size() - 4), whole.left(whole.size() - 4) + "\x01\x02"}) {
        ASSERT_TRUE(WriteBytesToFile(strPath, left));
        // Clears what was seen before, so the sync found below belongs to this round.
        syscall_watch::Reset();
        QString strError;
        ASSERT_TRUE(CompleteLeftoverCapture(strPath, &strError)) << strError.toStdString();
        EXPECT_EQ(ReadAll(strPath), whole);
        EXPECT_TRUE(syscall_watch::WasSynced(strPath));
    }
    // A symbolic link at the path is not followed.
    const QString strLink = dir.filePath(QStringLiteral("PortDataScop2.tmp"));
    ASSERT_TRUE(QFile::link(strPath, strLink));
    // The link's target is incomplete again, so following the link would add a trailer and change
    // its size.
    ASSERT_TRUE(WriteBytesToFile(strPath, whole.left(whole.size() - 4)));
    QString strError;
    EXPECT_FALSE(CompleteLeftoverCapture(strLink, &strError));
    EXPECT_EQ(ReadAll(strPath).size(), whole.size() - 4);
}
} // namespace
