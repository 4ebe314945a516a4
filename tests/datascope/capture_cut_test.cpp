// SPDX-License-Identifier: GPL-3.0-or-later
// A capture file that another program cuts short while it is mapped: the
// reader counts only what the file still holds, walks stop before the first
// record it lost, and a load that meets the cut says so, all without a crash.

#include "capture_bytes.h"
#include "datascope/capture_reader.h"
#include "platform/core/mapped_file.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

const qint64 kPage = qint64(::sysconf(_SC_PAGESIZE));

// Records of 1 to 40 bytes, none of them zero, so a zero record is never real.
std::vector<TestRecord> ManyRecords(int nCount)
{
    std::vector<TestRecord> records;
    for (int i = 0; i < nCount; ++i)
        records.push_back({i % 3 == 0, 11, std::uint32_t(1000 + 3 * i), QByteArray(1 + i % 40, char('A' + i % 26))});
    return records;
}

// Where each record ends in the file.
std::vector<qint64> RecordEnds(const std::vector<TestRecord>& records)
{
    std::vector<qint64> ends;
    qint64 nEnd = kCaptureHeaderSize;
    for (const TestRecord& r : records)
        ends.push_back(nEnd += kScopeHeadSize + r.data.size());
    return ends;
}

std::int64_t RecordsEndingBy(const std::vector<qint64>& ends, qint64 nSize)
{
    return std::count_if(ends.begin(), ends.end(), [nSize](qint64 nEnd) { return nEnd <= nSize; });
}

bool CutFile(const QString& strPath, qint64 nSize)
{
    const int fd = ::open(QFile::encodeName(strPath).constData(), O_WRONLY);
    const bool bCut = fd >= 0 && ::ftruncate(fd, off_t(nSize)) == 0;
    if (fd >= 0)
        ::close(fd);
    return bCut;
}

class CCaptureCutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_records = ManyRecords(3000);
        m_ends = RecordEnds(m_records);
        m_strPath = m_folder.filePath(QStringLiteral("cut.cap"));
        ASSERT_TRUE(WriteBytesToFile(m_strPath, CaptureBytes(m_records)));
        ASSERT_GT(m_ends.back(), 16 * kPage);
    }

    // The records a walk gave are the file's own, in order.
    void ExpectOriginals(const std::vector<CaptureRecord>& taken)
    {
        ASSERT_LE(taken.size(), m_records.size());
        for (std::size_t i = 0; i < taken.size(); ++i) {
            const TestRecord& r = m_records[i];
            ASSERT_EQ(taken[i].head.dataLength, r.data.size()) << "record " << i;
            ASSERT_EQ(taken[i].head.timeStamp, r.dwTime) << "record " << i;
            ASSERT_EQ(QByteArray(reinterpret_cast<const char*>(taken[i].pRecord) + kScopeHeadSize, r.data.size()),
                      r.data)
                << "record " << i;
        }
    }

    QTemporaryDir m_folder;
    QString m_strPath;
    std::vector<TestRecord> m_records;
    std::vector<qint64> m_ends;
};

} // namespace

// Cut after it was mapped and before it was read: only what is left counts,
// at a page boundary, inside a page, inside the last page, right after the header.
TEST_F(CCaptureCutTest, AFileCutBeforeItIsReadCountsOnlyWhatItStillHolds)
{
    for (qint64 nCut : {8 * kPage, 8 * kPage + 123, m_ends.back() - 3, qint64(kCaptureHeaderSize)}) {
        SCOPED_TRACE(nCut);
        ASSERT_TRUE(WriteBytesToFile(m_strPath, CaptureBytes(m_records)));
        auto pMapping = std::make_shared<CMappedFile>();
        ASSERT_TRUE(pMapping->Open(m_strPath, nullptr));
        ASSERT_TRUE(CutFile(m_strPath, nCut));
        CaptureContents contents;
        QString strRefusal;
        ASSERT_TRUE(ParseMappedCapture(pMapping, contents, &strRefusal)) << strRefusal.toStdString();
        EXPECT_EQ(contents.nRecords, RecordsEndingBy(m_ends, nCut));
        EXPECT_EQ(contents.bytes.size(), nCut);
        EXPECT_FALSE(contents.bHasTrailer);
        EXPECT_TRUE(contents.strProblem.contains(QStringLiteral("cut short from")))
            << contents.strProblem.toStdString();
        EXPECT_FALSE(contents.IsCutShortSinceRead());
        std::vector<CaptureRecord> taken;
        ForEachCaptureRecord(contents, [&](const CaptureRecord& record) { taken.push_back(record); });
        EXPECT_EQ(std::int64_t(taken.size()), contents.nRecords);
        ExpectOriginals(taken);
    }
}

// Cut after it was read: a walk gives the records before the cut as they
// were and stops at the first one the file lost; the walker is told.
TEST_F(CCaptureCutTest, AWalkOverAFileCutSinceItWasReadStopsAtTheCut)
{
    for (qint64 nCut : {6 * kPage, 6 * kPage + 700}) {
        SCOPED_TRACE(nCut);
        ASSERT_TRUE(WriteBytesToFile(m_strPath, CaptureBytes(m_records)));
        CaptureContents contents;
        ASSERT_TRUE(ReadCaptureFile(m_strPath, contents, nullptr));
        ASSERT_TRUE(contents.IsWellFormed());
        ASSERT_TRUE(CutFile(m_strPath, nCut));
        EXPECT_TRUE(contents.IsCutShortSinceRead());
        std::vector<CaptureRecord> taken;
        ForEachCaptureRecord(contents, [&](const CaptureRecord& record) { taken.push_back(record); });
        // Records inside the page that holds the new end read as zeros
        // without a fault; they may come before the walk stops, but never
        // past that page.
        const std::int64_t nBefore = RecordsEndingBy(m_ends, nCut);
        EXPECT_GE(std::int64_t(taken.size()), nBefore);
        const qint64 nPageEnd = (nCut + kPage - 1) / kPage * kPage;
        EXPECT_LE(taken.back().nOffset + kScopeHeadSize + taken.back().head.dataLength, nPageEnd);
        taken.resize(std::size_t(nBefore));
        ExpectOriginals(taken);
        EXPECT_TRUE(contents.IsCutShortSinceRead());
    }
}

// A load that meets the cut ends there and says so; the one-call replay
// fails with the reason.
TEST_F(CCaptureCutTest, ALoadThatMeetsTheCutEndsAndSaysSo)
{
    CaptureContents contents;
    ASSERT_TRUE(ReadCaptureFile(m_strPath, contents, nullptr));
    CTimelineModel model;
    {
        CCaptureLoader loader(contents, model);
        ASSERT_TRUE(loader.Begin(nullptr));
        ASSERT_TRUE(loader.Step(100));
        EXPECT_FALSE(loader.IsCutShort());
        ASSERT_TRUE(CutFile(m_strPath, 10 * kPage));
        EXPECT_FALSE(loader.Step(std::int64_t(m_records.size())));
        EXPECT_TRUE(loader.IsCutShort());
        EXPECT_LE(loader.Given(), RecordsEndingBy(m_ends, 11 * kPage));
    }
    CTimelineModel again;
    QString strError;
    EXPECT_FALSE(ReplayCapture(contents, again, &strError));
    EXPECT_EQ(strError, QString::fromLatin1(kCutShortWhileReadText));

    // Read again, the file's complete records load whole.
    ASSERT_TRUE(ReadCaptureFile(m_strPath, contents, nullptr));
    EXPECT_EQ(contents.nRecords, RecordsEndingBy(m_ends, 10 * kPage));
    EXPECT_TRUE(ReplayCapture(contents, again, &strError)) << strError.toStdString();
}
