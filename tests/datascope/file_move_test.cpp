// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/file_bytes.h"
#include "platform/core/file_move.h"
#include "platform/core/temp_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// Checks the two steps behind a saved file: creating a private temporary file and moving it over a
// target. The temporary-file tests want a distinct name for each file, the requested prefix and an
// error that names a missing folder. The move tests cover the plain move on one file system and
// the copy that takes over between two; in both the source disappears on success and stays on
// failure. Contents and modes are read back from disk.
TEST(TempFile, CreatesDistinctOpenFilesWithThePrefix)
{
    QTemporaryDir dir;
    QString strError;
    std::unique_ptr<QFile> first = CreateTempFileIn(dir.path(), QStringLiteral("PortLogFile"), &strError);
    std::unique_ptr<QFile> second = CreateTempFileIn(dir.path(), QStringLiteral("PortLogFile"), &strError);
    ASSERT_TRUE(first && second) << strError.toStdString();
    EXPECT_NE(first->fileName(), second->fileName());
    EXPECT_TRUE(QFileInfo(first->fileName()).fileName().startsWith(QLatin1String("PortLogFile")));
    EXPECT_TRUE(first->isWritable());
    EXPECT_EQ(first->write("abc"), 3);
    first->close();
    first.reset();
    // The file stays when its object goes.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(TempFile, MissingFolderIsReported)
{
    QTemporaryDir dir;
    QString strError;
    // The folder is not created; the caller gets a null pointer and an error with the folder's
    // name.
    EXPECT_EQ(CreateTempFileIn(dir.filePath(QStringLiteral("gone")), QStringLiteral("PortLogFile"), &strError),
              nullptr);
    EXPECT_TRUE(strError.contains(QLatin1String("gone"))) << strError.toStdString();
}

// Gives the permission bits with the set-id and sticky bits, or 0 when stat fails, so a missing
// file cannot pass for one with mode 0600 or 0644.
mode_t ModeOf(const QString& strPath)
{
    struct stat info;
    return ::stat(QFile::encodeName(strPath).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// The temporary file is private while it is written; the saved file gets the
// mode of the file it replaces, or what the umask gives a new file.
TEST(FileMove, SavedFileGetsTheUsualModeNotTheTemporaryOne)
{
    QTemporaryDir dir;
    // The umask belongs to the whole process, so it is fixed for a known result and put back at
    // the end: a new file's 0666 without 022 gives 0644.
    const mode_t oldMask = ::umask(022);
    QString strError;
    for (const bool bReplace : {false, true}) {
        std::unique_ptr<QFile> temp = CreateTempFileIn(dir.path(), QStringLiteral("PortDataScop"), &strError);
        ASSERT_TRUE(temp) << strError.toStdString();
        const QString strSource = temp->fileName();
        temp.reset();
        // Pinned down here so that the check after the move proves the mode changed on the way.
        ASSERT_EQ(ModeOf(strSource), mode_t(0600));
        const QString strTarget = dir.filePath(bReplace ? QStringLiteral("old.cap") : QStringLiteral("new.cap"));
        if (bReplace) {
            ASSERT_TRUE(WriteFile(strTarget, "old"));
            // 0640 is neither the temporary mode nor the umask's result, so finding it after the
            // move proves that it came from the replaced file.
            ASSERT_EQ(::chmod(QFile::encodeName(strTarget).constData(), 0640), 0);
        }
        ASSERT_TRUE(MoveFileReplacing(strSource, strTarget, &strError)) << strError.toStdString();
        EXPECT_EQ(ModeOf(strTarget), bReplace ? mode_t(0640) : mode_t(0644)) << bReplace;
    }
    ::umask(oldMask);
}

TEST(FileMove, ReplacesAnExistingTargetOnTheSameFileSystem)
{
    QTemporaryDir dir;
    const QString strSource = dir.filePath(QStringLiteral("source.tmp"));
    const QString strTarget = dir.filePath(QStringLiteral("target.cap"));
    ASSERT_TRUE(WriteFile(strSource, "new"));
    // Longer than the new content, so overwriting in place without truncating would leave a tail.
    ASSERT_TRUE(WriteFile(strTarget, "old and longer"));
    QString strError;
    ASSERT_TRUE(MoveFileReplacing(strSource, strTarget, &strError)) << strError.toStdString();
    EXPECT_FALSE(QFile::exists(strSource));
    EXPECT_EQ(ReadAll(strTarget), QByteArray("new"));
}

// /dev/shm is a file system of its own, so rename() cannot cross to the
// temporary folder and the copy takes over.
TEST(FileMove, WorksAcrossFileSystems)
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/nms-move-XXXXXX"));
    QTemporaryDir dir;
    ASSERT_TRUE(shm.isValid());
    struct stat a {
    }, b{};
    ASSERT_EQ(stat(QFile::encodeName(shm.path()).constData(), &a), 0);
    ASSERT_EQ(stat(QFile::encodeName(dir.path()).constData(), &b), 0);
    // The premise of the test: with equal device numbers rename() would work and the copy would
    // stay untested.
    EXPECT_NE(a.st_dev, b.st_dev);
    const QString strSource = shm.filePath(QStringLiteral("source.tmp"));
    const QString strTarget = dir.filePath(QStringLiteral("target.cap"));
    // 3 << 20 is 3 MiB, or 3145728 bytes.
    const QByteArray content(3 << 20, 'z'); // more than one copy chunk
    ASSERT_TRUE(WriteFile(strSource, content));
    ASSERT_TRUE(WriteFile(strTarget, "old"));
    QString strError;
    ASSERT_TRUE(MoveFileReplacing(strSource, strTarget, &strError)) << strError.toStdString();
    EXPECT_FALSE(QFile::exists(strSource));
    EXPECT_EQ(ReadAll(strTarget), content);
}

TEST(FileMove, FailureKeepsTheSourceAndTheTarget)
{
    QTemporaryDir dir;
    const QString strSource = dir.filePath(QStringLiteral("source.tmp"));
    ASSERT_TRUE(WriteFile(strSource, "keep me"));
    QString strError;
    const QString strMissing = dir.filePath(QStringLiteral("no/such/folder/target.cap"));
    EXPECT_FALSE(MoveFileReplacing(strSource, strMissing, &strError));
    // The text names the source, because that is where the data still is after the failure.
    EXPECT_TRUE(strError.contains(strSource)) << strError.toStdString();
    // Called directly as well, so the copy's own failure handling is checked however the move
    // above failed.
    EXPECT_FALSE(CopyReplacingThenRemove(strSource, strMissing, &strError));
    EXPECT_EQ(ReadAll(strSource), QByteArray("keep me"));
    // A source that is gone leaves an existing target alone.
    const QString strTarget = dir.filePath(QStringLiteral("saved.log"));
    ASSERT_TRUE(WriteFile(strTarget, "old file"));
    // A copy that emptied the target before opening the source would lose the old file here.
    EXPECT_FALSE(MoveFileReplacing(dir.filePath(QStringLiteral("absent")), strTarget, &strError));
    EXPECT_EQ(ReadAll(strTarget), QByteArray("old file"));
}

TEST(FileMove, CopyFallbackReplacesTheTargetWhole)
{
    QTemporaryDir dir;
    const QString strSource = dir.filePath(QStringLiteral("source.tmp"));
    const QString strTarget = dir.filePath(QStringLiteral("target.cap"));
    ASSERT_TRUE(WriteFile(strSource, "fresh"));
    ASSERT_TRUE(WriteFile(strTarget, "stale stale stale"));
    QString strError;
    // Both files are in one folder, where a rename would do, so the fallback has to be called by
    // name to be exercised at all.
    ASSERT_TRUE(CopyReplacingThenRemove(strSource, strTarget, &strError)) << strError.toStdString();
    EXPECT_FALSE(QFile::exists(strSource));
    EXPECT_EQ(ReadAll(strTarget), QByteArray("fresh"));
    // Nothing is left beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("target.cap")});
}
} // namespace
