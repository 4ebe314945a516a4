// SPDX-License-Identifier: GPL-3.0-or-later
// The shared file helpers and the move built on them: a replacement is whole
// or absent, the folder is synced on every way a file lands, and nothing
// touches the process's umask (other threads create files meanwhile).

#include "platform/core/file_move.h"
#include "platform/core/posix_file.h"
#include "support/file_bytes.h"
#include "support/syscall_watch.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t ModeOf(const QString& strPath)
{
    struct stat info {};
    return ::stat(QFile::encodeName(strPath).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Every entry of the folder, hidden ones too.
QStringList Entries(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// The umask for one test, restored after it.
class CUmaskScope {
public:
    explicit CUmaskScope(mode_t mask) : m_dwOld(::umask(mask)) {}
    ~CUmaskScope() { ::umask(m_dwOld); }

private:
    mode_t m_dwOld;
};

TEST(PosixFile, ReplaceIsWholeOrLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString strTarget = dir.filePath(QStringLiteral("TavimoorNMS"));
    const QByteArray target = QFile::encodeName(strTarget);
    ASSERT_TRUE(WriteFile(strTarget, "old"));
    struct Case {
        const char* name;
        FileFiller fill;
        int nError;
        QByteArray after;
    };
    const Case cases[] = {
        {"written", [](int fd) { return WriteAll(fd, "new bytes", 9) ? 0 : errno; }, 0, "new bytes"},
        {"the filler's errno", [](int fd) { return WriteAll(fd, "par", 3) ? ENOSPC : errno; }, ENOSPC, "new bytes"},
        {"the filler's own code", [](int) { return -1; }, -1, "new bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        syscall_watch::Reset();
        const ReplaceResult result = ReplaceFileWith(target, 0640, c.fill);
        EXPECT_EQ(result.nError, c.nError);
        EXPECT_EQ(result.bReplaced, c.nError == 0);
        EXPECT_EQ(ReadAll(strTarget), c.after);
        EXPECT_EQ(Entries(dir), QStringList{QStringLiteral("TavimoorNMS")});
        if (c.nError == 0) {
            EXPECT_EQ(ModeOf(strTarget), mode_t(0640));
            EXPECT_TRUE(syscall_watch::WasSynced(strTarget));
            EXPECT_TRUE(syscall_watch::WasSyncedAfterRenames(dir.path())) << "the rename is not on the disk";
        }
    }
    const ReplaceResult missing = ReplaceFileWith(QFile::encodeName(dir.filePath(QStringLiteral("no/such"))), 0644,
                                                  [](int) { return 0; });
    EXPECT_EQ(missing.nError, ENOENT);
    EXPECT_FALSE(missing.bReplaced);
}

TEST(PosixFile, NewFileModeFollowsTheUmaskWithoutSettingIt)
{
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077), mode_t(0)}) {
        const CUmaskScope scope(mask);
        syscall_watch::Reset();
        EXPECT_EQ(NewFileMode(), mode_t(0666 & ~mask)) << mask;
        EXPECT_EQ(syscall_watch::UmaskCalls(), 0);
    }
}

// /dev/shm is a file system of its own: the copy and the exact-bytes
// branches run there, the rename branch within one folder.
TEST(PosixFile, EveryWayOfMovingSyncsTheTargetFolderAndLeavesTheUmask)
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/nms-sync-XXXXXX"));
    QTemporaryDir dir;
    ASSERT_TRUE(shm.isValid());
    const CUmaskScope scope(027);
    struct Case {
        const char* name;
        QString strSourceFolder;
        QByteArray targetName;
    };
    const Case cases[] = {
        {"rename", dir.path(), "renamed.cap"},
        {"copy", shm.path(), "copied.cap"},
        {"exact bytes", shm.path(), "caf\xE9.cap"}, // Latin-1: no UTF-8 name for it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString strSource = QDir(c.strSourceFolder).filePath(QStringLiteral("source.tmp"));
        ASSERT_TRUE(WriteFile(strSource, c.name));
        ASSERT_EQ(::chmod(QFile::encodeName(strSource).constData(), 0600), 0);
        const QByteArray target = QFile::encodeName(dir.path()) + '/' + c.targetName;
        syscall_watch::Reset();
        QString strError;
        ASSERT_TRUE(MoveFileReplacing(strSource, target, &strError)) << strError.toStdString();
        EXPECT_EQ(syscall_watch::UmaskCalls(), 0);
        EXPECT_GT(syscall_watch::Renames(), 0);
        EXPECT_TRUE(syscall_watch::WasSyncedAfterRenames(dir.path())) << "the last rename is not on the disk";
        struct stat info {};
        ASSERT_EQ(::stat(target.constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode_t(0640));
        EXPECT_FALSE(QFile::exists(strSource));
    }
}

} // namespace
