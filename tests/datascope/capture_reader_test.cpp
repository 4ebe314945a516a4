// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture_bytes.h"
#include "datascope/capture_reader.h"
#include "datascope/capture_writer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace {
// Follows captures from bytes or a CCaptureWriter through the parser into CaptureContents, and
// from there through a cursor or ReplayCapture into a CTimelineModel. The tests compare what comes
// out with the records that went in, or with a live timeline fed the same records. They also pin
// down which files are refused and that the replay's capacity is reckoned from the records. A
// written capture is read from the writer's TempPath after Finish and before Discard.
TEST(CaptureReader, WrittenCaptureReadsBackRecordForRecord)
{
    CCaptureWriter writer;
    ASSERT_TRUE(writer.Start(nullptr));
    const std::vector<TestRecord> records = SmallCaptureRecords();
    for (const TestRecord& r : records) {
        const QByteArray bytes = RecordBytes(r);
        ASSERT_TRUE(writer.WriteRecord(RecordPointer(bytes), int(r.data.size())));
    }
    ASSERT_TRUE(writer.Finish(nullptr));

    CaptureContents contents;
    QString strRefusal;
    ASSERT_TRUE(ReadCaptureFile(writer.TempPath(), contents, &strRefusal)) << strRefusal.toStdString();
    EXPECT_TRUE(contents.IsWellFormed()) << contents.strProblem.toStdString();
    EXPECT_EQ(contents.nRecords, 3);
    EXPECT_EQ(contents.nTxRecords, 2);
    EXPECT_EQ(contents.nTxData, 10u);
    EXPECT_EQ(contents.nRxData, 3u);
    EXPECT_TRUE(contents.bHasTrailer);
    EXPECT_EQ(contents.dwTrailer, 10u);
    CCaptureRecordCursor cursor(contents);
    CaptureRecord record;
    for (const TestRecord& r : records) {
        ASSERT_TRUE(cursor.Next(record));
        EXPECT_EQ(record.head.direction != 0, r.bTx);
        EXPECT_EQ(record.head.speedCode, r.speedCode);
        EXPECT_EQ(record.head.timeStamp, r.dwTime);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(record.pRecord) + 8, record.head.dataLength), r.data);
    }
    EXPECT_FALSE(cursor.Next(record));
    writer.Discard();
}

TEST(CaptureReader, RefusesFilesWithoutTheHeader)
{
    QTemporaryDir dir;
    const QByteArray header(kCaptureHeader, kCaptureHeaderSize);
    // The last case is 33 characters plus 4 zero bytes, the size of an empty capture, so its
    // length gives no ground for refusal and the header text itself must be compared. The cuts at
    // 20 and 32 bytes stop short of a whole header.
    const QByteArray cases[] = {QByteArray(), header.left(20), header.left(32),
                                "Some other text that is long enough to pass 33 bytes",
                                "varnothell Sendaric Captured File" + QByteArray(4, '\0')};
    for (const QByteArray& bytes : cases) {
        const QString strPath = dir.filePath(QStringLiteral("x.cap"));
        ASSERT_TRUE(WriteBytesToFile(strPath, bytes));
        CaptureContents contents;
        QString strRefusal;
        EXPECT_FALSE(ReadCaptureFile(strPath, contents, &strRefusal)) << bytes.constData();
        EXPECT_EQ(strRefusal, QStringLiteral("Selected file form is not for this application!"));
    }
    CaptureContents contents;
    QString strRefusal;
    // A file that cannot be opened gets a different refusal, one that names the file.
    EXPECT_FALSE(ReadCaptureFile(dir.filePath(QStringLiteral("absent.cap")), contents, &strRefusal));
    EXPECT_TRUE(strRefusal.contains(QLatin1String("absent.cap"))) << strRefusal.toStdString();
}

TEST(CaptureReader, RefusesAFileAboveTheMemoryBound)
{
    QTemporaryDir dir;
    const QString strPath = dir.filePath(QStringLiteral("huge.cap"));
    QFile file(strPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kCaptureHeader, kCaptureHeaderSize);
    // The header is genuine and the size is one byte over the bound, so the size alone has to
    // bring the refusal.
    ASSERT_TRUE(file.resize(kMaxCaptureFileSize + 1)); // sparse
    file.close();
    CaptureContents contents;
    QString strRefusal;
    EXPECT_FALSE(ReadCaptureFile(strPath, contents, &strRefusal));
    EXPECT_TRUE(strRefusal.contains(QLatin1String("too large"))) << strRefusal.toStdString();
}

TEST(CaptureReader, EmptyCaptureReplaysAsAnEmptyTimeline)
{
    CaptureContents contents;
    // Just the header and a trailer of 0, which is well formed. The replay must succeed with
    // nothing to append.
    ASSERT_TRUE(ParseCapture(CaptureBytes({}), contents, nullptr));
    EXPECT_TRUE(contents.IsWellFormed());
    EXPECT_EQ(contents.nRecords, 0);
    CTimelineModel model;
    ASSERT_TRUE(ReplayCapture(contents, model, nullptr));
    EXPECT_EQ(model.Count(), 0);
}

// Equal totals whose records never share a position fill exactly twice the
// trailer: a timeline of that capacity would be emptied by the last record.
TEST(CaptureReader, EqualDirectionsReplayWhole)
{
    // The times lie 4000 ms apart, so the second record starts after the first instead of beside
    // it: 4 + 4 positions in use, while the trailer holds only the larger total, 4.
    const std::vector<TestRecord> records = {{true, 6, 1000, "ABCD"}, {false, 6, 5000, "wxyz"}};
    CaptureContents contents;
    ASSERT_TRUE(ParseCapture(CaptureBytes(records), contents, nullptr));
    ASSERT_EQ(contents.dwTrailer, 4u);

    CTimelineModel twiceTrailer;
    ASSERT_TRUE(twiceTrailer.ResizeTimeline(int(2 * contents.dwTrailer)));
    CCaptureRecordCursor cursor(contents);
    CaptureRecord record;
    bool bCleared = false;
    // AppendRecord stands left of the || so that it runs for each record; with bCleared first, the
    // records after a clear would be skipped.
    while (cursor.Next(record))
        bCleared = twiceTrailer.AppendRecord(record.pRecord, record.head.dataLength).bCleared || bCleared;
    EXPECT_TRUE(bCleared);

    CTimelineModel model;
    ASSERT_TRUE(ReplayCapture(contents, model, nullptr));
    // The eight positions survive because the replay's capacity leaves one to spare, 4 + 4 + 1 =
    // 9, where the timeline above had exactly 8.
    EXPECT_EQ(model.Count(), 8);
    // Tx fills positions 0 to 3 and Rx 4 to 7, and the Rx row stays blank under the Tx bytes.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(model.ByteAt(ScopeDirection::Tx, i), std::uint8_t("ABCD"[i]));
        EXPECT_EQ(model.ByteAt(ScopeDirection::Rx, 4 + i), std::uint8_t("wxyz"[i]));
        EXPECT_FALSE(model.HasByte(ScopeDirection::Rx, i));
    }
}

// A capture written while the live timeline took the records replays into
// the same positions.
TEST(CaptureReader, ReplayMatchesTheLiveTimeline)
{
    CTimelineModel live;
    ASSERT_TRUE(live.ResizeTimeline(CTimelineModel::kLiveCapacity));
    CCaptureWriter writer;
    ASSERT_TRUE(writer.Start(nullptr));
    std::uint32_t dwTime = 500;
    for (int i = 0; i < 200; ++i) {
        // Steps of 0 to 22 ms against records of 0 to 40 bytes, so some records share a time and
        // others start before the previous one could have ended.
        dwTime += std::uint32_t((i * 37) % 23);
        const TestRecord r{i % 3 != 0, std::uint8_t(i % 14), dwTime, QByteArray((i * 13) % 41, char('a' + i % 26))};
        const QByteArray bytes = RecordBytes(r);
        // Only records the live timeline took go to the file; writing a refused one would give the
        // replay a record that the live side does not hold.
        if (live.AppendRecord(RecordPointer(bytes), int(r.data.size())).bTaken) {
            ASSERT_TRUE(writer.WriteRecord(RecordPointer(bytes), int(r.data.size())));
        }
    }
    ASSERT_TRUE(writer.Finish(nullptr));
    CaptureContents contents;
    ASSERT_TRUE(ReadCaptureFile(writer.TempPath(), contents, nullptr));
    // The contents are replayed below, after the writer has discarded its capture, so they must
    // stay readable without the writer.
    writer.Discard();
    ASSERT_TRUE(contents.IsWellFormed()) << contents.strProblem.toStdString();
    CTimelineModel replayed;
    ASSERT_TRUE(ReplayCapture(contents, replayed, nullptr));
    // The counts must agree before the rows are compared, since memcmp reads that many bytes from
    // both models.
    ASSERT_EQ(replayed.Count(), live.Count());
    ASSERT_GT(live.Count(), 0);
    const auto n = std::size_t(live.Count());
    EXPECT_EQ(std::memcmp(replayed.TxData(), live.TxData(), n), 0);
    EXPECT_EQ(std::memcmp(replayed.RxData(), live.RxData(), n), 0);
    EXPECT_EQ(std::memcmp(replayed.TxMark(), live.TxMark(), n), 0);
    EXPECT_EQ(std::memcmp(replayed.RxMark(), live.RxMark(), n), 0);
    // Equal indexes show that both models would also go on from the same place, which the rows
    // alone do not prove.
    EXPECT_EQ(replayed.TxIndex(), live.TxIndex());
    EXPECT_EQ(replayed.RxIndex(), live.RxIndex());
}

TEST(CaptureReader, ReplayCapacityComesFromTheRecordsNotTheTrailer)
{
    QByteArray bytes = CaptureBytes({{true, 6, 1000, QByteArray(300, 'a')}, {false, 6, 1001, QByteArray(200, 'b')}});
    bytes.chop(4);
    // Little-endian 1, where the larger total is 300. The capture still parses but is no longer
    // well formed.
    bytes += QByteArray::fromHex("01000000"); // a trailer far too small
    CaptureContents contents;
    ASSERT_TRUE(ParseCapture(bytes, contents, nullptr));
    EXPECT_FALSE(contents.IsWellFormed());
    // 300 + 200 data bytes and one position to spare, so the timeline is not emptied when the
    // records fill it without overlapping.
    EXPECT_EQ(contents.ReplayCapacity(), 501);
    CTimelineModel model;
    ASSERT_TRUE(ReplayCapture(contents, model, nullptr));
    EXPECT_EQ(model.Capacity(), 501);
    // The last Tx byte is still in place, which a timeline sized from the trailer could not
    // manage.
    EXPECT_TRUE(model.HasByte(ScopeDirection::Tx, 299));
}
} // namespace
