// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder that captures and demon logs share: its temporary file, the
// replacing move across file systems onto a full disk, and the one save flow
// (Save As, the question before discarding, the unasked save of a stop).

#include "support/file_bytes.h"
#include "platform/core/file_move.h"
#include "platform/core/recorder.h"
#include "platform/core/recording_save.h"
#include "platform/core/stop_signals.h"
#include "soak/small_disk.h"
#include "support/scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// These tests take a recording from its temporary file to the place it ends up, and check the disk
// after each step as well as the return value. FinishedRecording supplies a recorder that is
// started, written and finished; the recorder tests then save, move or drop it directly, while the
// fixture's tests hand it to SaveRecording with scripted answers. Since the recorder is moved away
// in those, the temporary path has to be read from it beforehand. Full-disk and cross-file-system
// cases run on a small mounted disk, and the stop cases switch a process-wide flag that the
// fixture clears again.
QString DiskFullReason()
{
    // Taken from the system at run time, so the comparison holds in whatever language strerror
    // answers.
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

// Whether another process (or open file) could take the file's lock now.
bool IsLockedByOthers(const QString& strPath)
{
    const int fd = ::open(QFile::encodeName(strPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // flock belongs to the open file description, so this second open competes with the recorder's
    // lock even inside one process. LOCK_NB turns the wait into a failure, which is reported as
    // locked; a lock that was obtained goes again with the close below.
    const bool bLocked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return bLocked;
}

// The recorder comes back finished but still holding its temporary file in strFolder. The checks
// are EXPECT because ASSERT returns without a value and does not compile in a function that
// returns one.
CRecorder FinishedRecording(const QString& strFolder, const QByteArray& bytes)
{
    CRecorder recorder;
    QString strError;
    EXPECT_TRUE(recorder.Start(QStringLiteral("PortLogFile"), &strError, strFolder)) << strError.toStdString();
    EXPECT_TRUE(recorder.Write(bytes));
    EXPECT_TRUE(recorder.Finish(&strError)) << strError.toStdString();
    return recorder;
}

TEST(Recorder, HoldsALockWhileHeldAndKeepsItsFileWhenItGoes)
{
    QTemporaryDir dir;
    // Declared outside the block, because the path is needed after both recorders are destroyed.
    QString strPath;
    {
        CRecorder recorder = FinishedRecording(dir.path(), "kept lines");
        strPath = recorder.TempPath();
        EXPECT_EQ(recorder.BytesWritten(), 10);
        EXPECT_TRUE(recorder.StartTime().isValid());
        EXPECT_TRUE(IsLockedByOthers(strPath));
        // Moving the recording moves its lock; the old object holds nothing.
        CRecorder moved = std::move(recorder);
        EXPECT_FALSE(recorder.HoldsFile());
        EXPECT_TRUE(IsLockedByOthers(strPath));
    }
    // The lock ended with the recorder. A missing file would also read as unlocked here, so the
    // contents are checked next.
    EXPECT_FALSE(IsLockedByOthers(strPath));
    EXPECT_EQ(ReadAll(strPath), QByteArray("kept lines"));
}

TEST(Recorder, FirstWriteErrorStopsTheRecordingWithTheSystemsReason)
{
    CSmallDisk disk;
    NMS_MOUNT_SMALL_DISK_OR_SKIP(disk);
    CRecorder recorder;
    QString strError;
    ASSERT_TRUE(recorder.Start(QStringLiteral("PortDataScop"), &strError, disk.Folder()));
    ASSERT_TRUE(recorder.Write("first piece"));
    const QByteArray block(8192, 'b');
    bool bFailed = false;
    // The bound offers twice the disk's size, so the disk must fill before the loop ends. A disk
    // of 1 MiB, for example, would give 2 * 1048576 / 8192 = 256 blocks. The loop stops at the
    // first refused write, which leaves the recorder in its error state for the checks below.
    for (int i = 0; i < 2 * CSmallDisk::kDiskBytes / block.size() && !bFailed; ++i)
        bFailed = !recorder.Write(block);
    ASSERT_TRUE(bFailed);
    // ErrorText may wrap the reason in more words; ErrorReason must be the system's text and
    // nothing else.
    EXPECT_TRUE(recorder.ErrorText().contains(DiskFullReason())) << recorder.ErrorText().toStdString();
    EXPECT_EQ(recorder.ErrorReason(), DiskFullReason());
    // Nothing after the error is taken, and Finish reports it.
    EXPECT_FALSE(recorder.Write("x"));
    EXPECT_FALSE(recorder.Finish(&strError));
    // Only the start is compared, since an unknown number of 'b' blocks reached the disk before it
    // was full.
    EXPECT_TRUE(ReadAll(recorder.TempPath()).startsWith("first piece"));
    recorder.Discard();
}

// A small file fits into any write buffer: the full disk shows only when the
// data reach it, and the move must see that before the source goes.
TEST(RecorderSave, MoveOntoAFullDiskOfAnotherFileSystemKeepsTheSource)
{
    CSmallDisk disk;
    NMS_MOUNT_SMALL_DISK_OR_SKIP(disk);
    ASSERT_TRUE(disk.Fill());
    QTemporaryDir elsewhere;
    // The first pass has no file at the target, the second an existing empty one. An empty file
    // needs no room for data, so it can be created on the full disk.
    for (const bool bReplace : {false, true}) {
        CRecorder recorder = FinishedRecording(elsewhere.path(), QByteArray(100, 'r'));
        const QString strTemp = recorder.TempPath();
        const QString strTarget = disk.Path(bReplace ? QStringLiteral("old.cap") : QStringLiteral("new.cap"));
        if (bReplace) {
            ASSERT_TRUE(WriteFile(strTarget, ""));
        }
        QString strError;
        EXPECT_FALSE(recorder.SaveAs(strTarget, &strError)) << bReplace;
        EXPECT_TRUE(strError.contains(DiskFullReason())) << strError.toStdString();
        // The message must name the temporary file, as that is where the user finds the recording
        // after the failure.
        EXPECT_TRUE(strError.contains(QDir::toNativeSeparators(strTemp))) << strError.toStdString();
        EXPECT_EQ(ReadAll(strTemp), QByteArray(100, 'r'));
        EXPECT_EQ(recorder.TempPath(), strTemp);
        EXPECT_EQ(QFileInfo::exists(strTarget), bReplace);
        // QFileInfo gives size 0 for a missing file too, so this holds in both passes; the line
        // above tells the two apart.
        EXPECT_EQ(QFileInfo(strTarget).size(), 0);
        // Nothing part-copied is left beside the target.
        EXPECT_EQ(QDir(disk.Folder()).entryList(QDir::Files).size(), bReplace ? 2 : 1);
        QFile::remove(strTarget);
        recorder.Discard();
    }
}

TEST(RecorderSave, MoveAcrossFileSystemsKeepsEveryByteAndRemovesTheSource)
{
    CSmallDisk disk;
    NMS_MOUNT_SMALL_DISK_OR_SKIP(disk);
    QTemporaryDir elsewhere;
    // Half the disk, so the copy fits.
    const QByteArray contents(CSmallDisk::kDiskBytes / 2, 'c');
    CRecorder recorder = FinishedRecording(elsewhere.path(), contents);
    const QString strTemp = recorder.TempPath();
    QString strError;
    ASSERT_TRUE(recorder.SaveAs(disk.Path(QStringLiteral("saved.log")), &strError)) << strError.toStdString();
    EXPECT_EQ(ReadAll(disk.Path(QStringLiteral("saved.log"))), contents);
    EXPECT_FALSE(QFileInfo::exists(strTemp));
    EXPECT_FALSE(recorder.HoldsFile());
}

// Recordings start in m_temp and are saved to m_target. With separate folders, an empty m_temp
// proves that no temporary file stayed behind.
class CRecordingSaveTest : public ::testing::Test {
protected:
    // The stop flag outlives the test object; left set, it would send later tests down the path
    // that asks nothing.
    void TearDown() override { SetStopRequested(false); }
    RecordingSave Save(const QString& strName) const
    {
        RecordingSave save;
        save.strWhat = QStringLiteral("capture");
        save.request.strInitialFolder = m_target.path();
        save.request.strInitialName = strName;
        return save;
    }
    QTemporaryDir m_temp;
    QTemporaryDir m_target;
    CScriptedPrompter m_prompter;
};

TEST_F(CRecordingSaveTest, CancelAsksBeforeDiscardingAndNoBringsTheDialogBack)
{
    struct Case {
        const char* name;
        bool bDiscard;
    };
    // The order matters, as both passes share one target name. The discarding pass expects no file
    // there and reads empty bytes; the second pass then creates it.
    for (const Case& c : {Case{"yes discards", true}, Case{"no asks again", false}}) {
        CRecorder recorder = FinishedRecording(m_temp.path(), "data");
        const QString strTemp = recorder.TempPath();
        const QString strTarget = m_target.filePath(QStringLiteral("second try.cap"));
        m_prompter.AnswerSave(std::nullopt);
        m_prompter.AnswerYesNo(c.bDiscard);
        // Only a No leads to a second dialog, so only that case scripts a second answer.
        if (!c.bDiscard)
            m_prompter.AnswerSave(strTarget);
        const SaveResult result = SaveRecording(m_prompter, std::move(recorder), Save(QStringLiteral("p.cap")));
        EXPECT_EQ(m_prompter.TakeQuestions(), QStringList{QStringLiteral("Discard the recorded data?")}) << c.name;
        EXPECT_EQ(result, c.bDiscard ? SaveResult::Discarded : SaveResult::Saved) << c.name;
        EXPECT_FALSE(QFileInfo::exists(strTemp)) << c.name;
        EXPECT_EQ(ReadAll(strTarget), c.bDiscard ? QByteArray() : QByteArray("data")) << c.name;
    }
}

TEST_F(CRecordingSaveTest, FailedMoveIsReportedAndTheTemporaryFileKept)
{
    CRecorder recorder = FinishedRecording(m_temp.path(), "data");
    const QString strTemp = recorder.TempPath();
    // The folder "missing" does not exist, so the move fails with ENOENT.
    m_prompter.AnswerSave(m_target.filePath(QStringLiteral("missing/x.cap")));
    EXPECT_EQ(SaveRecording(m_prompter, std::move(recorder), Save(QStringLiteral("p.cap"))), SaveResult::Kept);
    const QStringList messages = m_prompter.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The capture could not be saved.\n")));
    EXPECT_TRUE(messages[0].contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(strTemp)));
    EXPECT_EQ(ReadAll(strTemp), QByteArray("data"));
}

// A stop asks nothing: the proposed name in the folder, numbered when taken.
TEST_F(CRecordingSaveTest, StopSavesUnderTheProposedNameWithoutAsking)
{
    SetStopRequested(true);
    ASSERT_TRUE(WriteFile(m_target.filePath(QStringLiteral("p0312251430.cap")), "older"));
    // Each pass leaves its file for the next: the plain name is taken from the start, so the first
    // gets -1 and the second, finding that taken too, gets -2. The contents equal the expected
    // name, so a mix-up would show.
    for (const char* expected : {"p0312251430-1.cap", "p0312251430-2.cap"}) {
        CRecorder recorder = FinishedRecording(m_temp.path(), expected);
        EXPECT_EQ(SaveRecording(m_prompter, std::move(recorder), Save(QStringLiteral("p0312251430.cap"))),
                  SaveResult::Saved);
        EXPECT_EQ(ReadAll(m_target.filePath(QString::fromLatin1(expected))), QByteArray(expected));
    }
    EXPECT_EQ(ReadAll(m_target.filePath(QStringLiteral("p0312251430.cap"))), QByteArray("older"));
    EXPECT_TRUE(m_prompter.FileRequests().isEmpty());
    EXPECT_TRUE(m_prompter.TakeQuestions().isEmpty());
    EXPECT_TRUE(QDir(m_temp.path()).isEmpty());
}

// An unasked save creates its file: an entry of any kind at a name, also a
// link that points nowhere, is passed over and left as it is.
TEST_F(CRecordingSaveTest, StopNeverFollowsOrReplacesWhatIsAtAName)
{
    SetStopRequested(true);
    ASSERT_TRUE(WriteFile(m_target.filePath(QStringLiteral("p.cap")), "older"));
    const QString strElsewhere = m_temp.filePath(QStringLiteral("elsewhere.cap"));
    // A check that follows links sees nothing at p-1.cap and would take the name as free; writing
    // through it would create elsewhere.cap.
    ASSERT_TRUE(QFile::link(strElsewhere, m_target.filePath(QStringLiteral("p-1.cap"))));
    // Writing through this link would overwrite the "older" bytes in p.cap. With p, p-1 and p-2
    // all occupied, the save has to land on p-3.cap.
    ASSERT_TRUE(QFile::link(m_target.filePath(QStringLiteral("p.cap")), m_target.filePath(QStringLiteral("p-2.cap"))));
    CRecorder recorder = FinishedRecording(m_temp.path(), "new");
    QString strSaved;
    EXPECT_EQ(SaveRecording(m_prompter, std::move(recorder), Save(QStringLiteral("p.cap")), &strSaved),
              SaveResult::Saved);
    EXPECT_EQ(strSaved, m_target.filePath(QStringLiteral("p-3.cap")));
    EXPECT_EQ(ReadAll(strSaved), QByteArray("new"));
    EXPECT_EQ(ReadAll(m_target.filePath(QStringLiteral("p.cap"))), QByteArray("older"));
    EXPECT_FALSE(QFileInfo::exists(strElsewhere)) << "the dangling link was followed";
    EXPECT_EQ(QFileInfo(m_target.filePath(QStringLiteral("p-1.cap"))).symLinkTarget(), strElsewhere);
    EXPECT_TRUE(QFileInfo(m_target.filePath(QStringLiteral("p-2.cap"))).isSymLink());
}

// A Default File Path that takes no file does not leave the recording in a
// temporary file: it goes to the home folder, and standard error says where.
TEST_F(CRecordingSaveTest, StopFallsBackToTheHomeFolderAndSaysWhere)
{
    SetStopRequested(true);
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // Points the home folder at a temporary one, so the fallback does not write into the real
    // home.
    qputenv("HOME", QFile::encodeName(home.path()));
    ASSERT_TRUE(WriteFile(m_target.filePath(QStringLiteral("plain file")), "x"));
    // Two folders that cannot take a file: one that does not exist, and one whose path is a
    // regular file.
    for (const QString& strFolder :
         {m_target.filePath(QStringLiteral("gone")), m_target.filePath(QStringLiteral("plain file"))}) {
        SCOPED_TRACE(strFolder.toStdString());
        CRecorder recorder = FinishedRecording(m_temp.path(), "kept");
        RecordingSave save = Save(QStringLiteral("p.log"));
        save.request.strInitialFolder = strFolder;
        testing::internal::CaptureStderr();
        QString strSaved;
        const SaveResult result = SaveRecording(m_prompter, std::move(recorder), save, &strSaved);
        const QString strErr = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_EQ(result, SaveResult::Saved);
        // Only the folder is compared, not the name: the first pass leaves its file in home, so
        // the second finds the proposed name taken.
        EXPECT_EQ(QFileInfo(strSaved).path(), home.path());
        EXPECT_EQ(ReadAll(strSaved), QByteArray("kept"));
        EXPECT_TRUE(strErr.contains(QDir::toNativeSeparators(strFolder))) << strErr.toStdString();
        EXPECT_TRUE(strErr.contains(QStringLiteral("Saved ") + QDir::toNativeSeparators(strSaved)))
            << strErr.toStdString();
    }
    EXPECT_TRUE(QDir(m_temp.path()).isEmpty());
    // Restored before the temporary home is deleted at the end of the test, so later tests do not
    // see a HOME that is gone.
    qputenv("HOME", oldHome);
}

} // namespace
