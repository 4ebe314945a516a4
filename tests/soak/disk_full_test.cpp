// SPDX-License-Identifier: GPL-3.0-or-later
// A full disk while a capture is written and when a capture or a demon log
// is moved to its final name: a clear error, what was written so far kept,
// the console going on with its devices.

#include "support/file_bytes.h"
#include "datascope/capture_reader.h"
#include "datascope/capture_writer.h"
#include "platform/core/file_move.h"
#include "soak/soak_console.h"
#include "soak/small_disk.h"
#include "support/event_wait.h"
#include "support/test_peer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <ostream>

namespace {

constexpr int kRecordData = 500;
constexpr int kRecordsSent = 200; // well beyond the disk

// The DataScope's capture part: every record as it arrives to the writer.
class CCapturingScopeSink final : public IScopeSink {
public:
    CCaptureWriter m_writer;
    int m_nRecords = 0;
    int m_nWritten = 0;
    void AppendRecord(const std::uint8_t* record, int nDataLength) override
    {
        ++m_nRecords;
        m_nWritten += m_writer.WriteRecord(record, nDataLength) ? 1 : 0;
    }
    void Start() override {}
    void Stop() override {}
    void SetDevice(DeviceKey) override {}
    void OnDeviceGone() override {}
    std::uint32_t StackedRecordTime(int, std::uint8_t) const override { return 0; }
};

class CStayingDocument final : public IDeviceDocument {
public:
    void CloseDocument() override {}
};

// The system's own words for a full disk, which the error must carry.
QString DiskFullReason()
{
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

using DiskFullCaptureTest = CSmallDiskTest;

TEST_F(DiskFullCaptureTest, CaptureStopsWithAnErrorKeepsItsRecordsAndTheConsoleGoesOn)
{
    CSoakConsole console;
    ASSERT_TRUE(console.Listen());
    CTestPeer peer;
    ASSERT_TRUE(peer.Connect(console.Port()));
    peer.Send(MakeDeviceInfoFrame(7, "Capture", "Disk", 1));
    ASSERT_TRUE(WaitUntil([&] { return console.ConnectedIdentified() == 1; }));
    const int nSlot = console.SlotOfMac(QByteArrayLiteral("00-90-e8-00-00-07"));
    ASSERT_GE(nSlot, 0);

    CCapturingScopeSink scope;
    CStayingDocument document;
    QString strError;
    ASSERT_TRUE(scope.m_writer.Start(&strError, DiskFolder())) << strError.toStdString();
    console.Link().AttachScopeWindow(nSlot, &document, &scope);
    const Bytes data(kRecordData, std::uint8_t('d'));
    for (int i = 0; i < kRecordsSent; ++i)
        peer.Send(BuildScopeDataFrame({1, 11, std::uint16_t(kRecordData), std::uint32_t(i)}, data.data(), kRecordData));
    // Every record still reaches the view after the disk is full.
    EXPECT_TRUE(WaitUntil([&] { return scope.m_nRecords == kRecordsSent; }, 10000)) << scope.m_nRecords;
    console.Link().DetachScopeWindow(&scope);

    EXPECT_TRUE(scope.m_writer.HasFailed());
    EXPECT_GT(scope.m_nWritten, 0);
    EXPECT_LT(scope.m_nWritten, kRecordsSent);
    EXPECT_TRUE(scope.m_writer.ErrorText().contains(DiskFullReason())) << scope.m_writer.ErrorText().toStdString();
    EXPECT_FALSE(scope.m_writer.Finish(&strError));
    EXPECT_EQ(strError, scope.m_writer.ErrorText());
    std::printf("[soak] disk_full capture: records_written=%d of %d error=\"%s\"\n", scope.m_nWritten, kRecordsSent,
                qPrintable(strError));

    // What was written before the disk filled is there and readable.
    CaptureContents contents;
    QString strRefusal;
    ASSERT_TRUE(ReadCaptureFile(scope.m_writer.TempPath(), contents, &strRefusal)) << strRefusal.toStdString();
    EXPECT_EQ(contents.nRecords, scope.m_nWritten);
    EXPECT_EQ(contents.nTxData, std::uint64_t(scope.m_nWritten) * kRecordData);
    EXPECT_FALSE(contents.IsWellFormed());

    // The device is still served.
    peer.Send(BuildActivePortsFrame(1));
    EXPECT_TRUE(WaitUntil([&] { return console.Link().Slot(nSlot).ActivePorts() == 1; }));
    EXPECT_EQ(console.Messages(), 0);
    scope.m_writer.Discard();
}

TEST_F(DiskFullCaptureTest, CaptureCannotStartOnAFullDiskAndLeavesNothing)
{
    ASSERT_TRUE(FillDisk());
    CCaptureWriter writer;
    QString strError;
    EXPECT_FALSE(writer.Start(&strError, DiskFolder()));
    EXPECT_FALSE(strError.isEmpty());
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(QDir(DiskFolder()).entryList(QDir::Files), QStringList{QStringLiteral("filler")});
}

// Saving a finished capture or demon log: the one move both use.
using DiskFullSaveTest = CSmallDiskTest;

TEST_F(DiskFullSaveTest, SaveThatDoesNotFitKeepsTheFileAndTheOldTarget)
{
    QTemporaryDir elsewhere;
    const QString strSource = elsewhere.filePath(QStringLiteral("finished"));
    const QByteArray contents(2 * kDiskBytes, 'c');
    {
        QFile source(strSource);
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        ASSERT_EQ(source.write(contents), contents.size());
    }
    const QString strTarget = DiskPath(QStringLiteral("kept.file"));
    {
        QFile target(strTarget);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write("earlier contents");
    }
    QString strError;
    EXPECT_FALSE(MoveFileReplacing(strSource, strTarget, &strError));
    EXPECT_TRUE(strError.contains(DiskFullReason())) << strError.toStdString();
    std::printf("[soak] disk_full save: error=\"%s\"\n", qPrintable(strError));
    EXPECT_EQ(ReadAll(strSource), contents);
    // The file at the chosen name stays as it was; nothing part-copied beside it.
    EXPECT_EQ(ReadAll(strTarget), QByteArray("earlier contents"));
    EXPECT_EQ(QDir(DiskFolder()).entryList(QDir::Files), QStringList{QStringLiteral("kept.file")});
}

} // namespace
