// SPDX-License-Identifier: GPL-3.0-or-later
// tavimoor-cap on a capture that another program cuts short while the tool
// has it mapped: it reports the damage and exits, it does not crash.

#include "datascope/capture_bytes.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>

#include <sys/types.h>

namespace {

// A capture of so many one-byte records that reading it takes a while.
QByteArray LargeCapture(int nRecords)
{
    QByteArray bytes(kCaptureHeader, kCaptureHeaderSize);
    bytes.reserve(kCaptureHeaderSize + qsizetype(nRecords) * (kScopeHeadSize + 1) + kCaptureTrailerSize);
    std::uint8_t record[kScopeHeadSize + 1];
    for (int i = 0; i < nRecords; ++i) {
        EncodeScopeHead({std::uint8_t(i % 2), 11, 1, std::uint32_t(i)}, record);
        record[kScopeHeadSize] = std::uint8_t('a' + i % 26);
        bytes.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    std::uint8_t trailer[kCaptureTrailerSize];
    WriteLE32(trailer, std::uint32_t((nRecords + 1) / 2));
    return bytes.append(reinterpret_cast<const char*>(trailer), kCaptureTrailerSize);
}

bool IsMappedBy(qint64 nPid, const QByteArray& path)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(nPid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(path);
}

struct CutRun {
    bool bCutWhileMapped = false;
    bool bNormalExit = false;
    int nExitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the tool, holds it still as soon as it has the file mapped, cuts the
// file to nCutTo bytes and lets it go on.
CutRun RunCutWhileMapped(const QStringList& args, const QString& strPath, qint64 nCutTo)
{
    QProcess process;
    process.start(QStringLiteral(NMS_CAP_TOOL), args);
    CutRun run;
    if (!process.waitForStarted(60000))
        return run;
    const QByteArray path = QFile::encodeName(strPath);
    const qint64 nPid = process.processId();
    const timespec pause = {0, 200000};
    while (process.state() == QProcess::Running && !IsMappedBy(nPid, path))
        ::nanosleep(&pause, nullptr);
    if (::kill(pid_t(nPid), SIGSTOP) == 0) {
        run.bCutWhileMapped = IsMappedBy(nPid, path) && QFile::resize(strPath, nCutTo);
        ::kill(pid_t(nPid), SIGCONT);
    }
    if (!process.waitForFinished(120000))
        return run;
    run.bNormalExit = process.exitStatus() == QProcess::NormalExit;
    run.nExitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

// stats and view each end cleanly with exit 1 and name the cut; the
// tool is held at the moment it maps the file, so the cut comes while it
// reads (a run that finished reading first is tried again).
TEST(CapCut, ACaptureCutShortWhileTheToolReadsItIsReportedNotACrash)
{
    QTemporaryDir dir;
    const QString strPath = dir.filePath(QStringLiteral("large.cap"));
    const QByteArray whole = LargeCapture(3000000);
    for (const char* pCommand : {"stats", "view"}) {
        SCOPED_TRACE(pCommand);
        bool bReported = false;
        for (int nAttempt = 0; nAttempt < 3 && !bReported; ++nAttempt) {
            ASSERT_TRUE(WriteBytesToFile(strPath, whole));
            const CutRun run = RunCutWhileMapped({QString::fromLatin1(pCommand), strPath}, strPath, whole.size() / 60);
            ASSERT_TRUE(run.bNormalExit) << "the tool did not end by itself: " << run.err.constData();
            if (!run.bCutWhileMapped || run.nExitCode == 0)
                continue;
            EXPECT_EQ(run.nExitCode, 1);
            EXPECT_TRUE(run.err.contains("cut short")) << run.err.constData();
            bReported = true;
        }
        EXPECT_TRUE(bReported) << "the file was never cut while the tool read it";
    }
}
