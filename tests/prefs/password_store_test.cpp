// SPDX-License-Identifier: GPL-3.0-or-later
#include "prefs/password_store.h"

#include "file_permissions_enforced.h"
#include "system_folder_sandbox.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = CStoredCredential::Kind;

// GoogleTest builds a new fixture for each test, so the tests share no password file and can run
// in any order.
class CPasswordStoreTest : public ::testing::Test {
protected:
    // Reads from disk into a new credential on each call, so a test can change the file or its
    // permissions and call again to see the effect.
    Kind ReadKind() const
    {
        CStoredCredential credential;
        ReadPasswordFile(PasswordFilePath(), credential);
        return credential.GetKind();
    }

    CSystemFolderSandbox m_sandbox;
};

TEST_F(CPasswordStoreTest, PathFollowsTheSystemFolder)
{
    EXPECT_EQ(PasswordFilePath(), m_sandbox.PasswordFile());
    // Without the variable the path falls back to a folder outside the sandbox, so only its shape
    // is checked and nothing is read or written there.
    qunsetenv("TAVIMOOR_SYSCONF_DIR");
    EXPECT_TRUE(PasswordFilePath().startsWith(QLatin1Char('/')));
    EXPECT_TRUE(PasswordFilePath().endsWith(QStringLiteral("/TavimoorNMS")));
}

TEST_F(CPasswordStoreTest, ReadsTheThreeStates)
{
    // This has to come before the first write, since it needs the file to be absent. A file of
    // zero bytes is a different state, checked next.
    EXPECT_EQ(ReadKind(), Kind::None);
    m_sandbox.WritePasswordFile({});
    EXPECT_EQ(ReadKind(), Kind::Empty);
    m_sandbox.WritePasswordFile(ShiftedLayout("abc"));
    EXPECT_EQ(ReadKind(), Kind::Shifted);
}

TEST_F(CPasswordStoreTest, AFileOthersCanChangeIsNotTrusted)
{
    // The POSIX calls below take the path as bytes in the file system's encoding, not as a
    // QString.
    const QByteArray file = QFile::encodeName(m_sandbox.PasswordFile());
    const QByteArray folder = QFile::encodeName(QFileInfo(m_sandbox.PasswordFile()).path());
    constexpr uid_t kOtherUser = 65534;
    struct Case {
        const char* name;
        mode_t fileMode;
        uid_t owner;
        gid_t group;
        mode_t folderMode;
        Kind kind;
    };
    const uid_t me = ::geteuid();
    // Group write access is accepted for group 0 and refused for another group with the same mode
    // 0664. A folder open to all is accepted only with the sticky bit (01777 against 0777),
    // because that bit stops other users from renaming or deleting a file they do not own.
    const Case cases[] = {
        {"owner writes, all read", 0644, me, 0, 0755, Kind::Shifted},
        {"owner only", 0600, me, 0, 0700, Kind::Shifted},
        {"group root writes", 0664, me, 0, 0755, Kind::Shifted},
        {"sticky folder open to all", 0644, me, 0, 01777, Kind::Shifted},
        {"every user writes", 0666, me, 0, 0755, Kind::Unprotected},
        {"another group writes", 0664, me, 65534, 0755, Kind::Unprotected},
        {"another owner", 0644, me == 0 ? kOtherUser : me + 1, 0, 0755, Kind::Unprotected},
        {"folder every user writes", 0644, me, 0, 0777, Kind::Unprotected},
    };
    // The content is written once and stays the same, so a kind other than Shifted comes from
    // owner, group or mode alone.
    m_sandbox.WritePasswordFile(ShiftedLayout("abc"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Handing a file to another owner takes root; others skip those rows.
        if ((c.owner != me || c.group != 0) && me != 0)
            continue;
        ASSERT_EQ(::chown(file.constData(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(file.constData(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.constData(), c.folderMode), 0);
        EXPECT_EQ(ReadKind(), c.kind);
    }
    // The last row leaves the folder at 0777, so it is closed to other users again.
    ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
}

TEST_F(CPasswordStoreTest, AFileThatCannotBeReadIsNoMissingFile)
{
    // A folder at the path exists but cannot be read as a file. That must not be reported as None,
    // which stands for no file at all.
    m_sandbox.PutFolderInPlaceOfFile();
    EXPECT_EQ(ReadKind(), Kind::Unreadable);
}

TEST_F(CPasswordStoreTest, AFileWithoutReadPermissionIsNoMissingFile)
{
    m_sandbox.WritePasswordFile(ShiftedLayout("abc"));
    ASSERT_TRUE(QFile::setPermissions(m_sandbox.PasswordFile(), QFileDevice::WriteOwner));
    // Mode bits alone do not stop root from reading, so this object has to stay alive until
    // ReadKind has run.
    CFilePermissionsEnforced enforced;
    EXPECT_EQ(ReadKind(), Kind::Unreadable);
}

// The permission mask 0x7077 leaves out Qt's bits for the current user (0x0700), which depend on
// who runs the test. What remains must equal mode 0644.
TEST_F(CPasswordStoreTest, ReplaceWritesTheWholeFileAndLeavesNoTemporary)
{
    m_sandbox.WritePasswordFile(ShiftedLayout("old"));
    ASSERT_TRUE(ReplacePasswordFile(PasswordFilePath(), "new content"));
    EXPECT_EQ(m_sandbox.ReadPasswordFile(), QByteArray("new content"));
    // The folder must hold this single entry, so a temporary file left behind would fail the
    // comparison.
    EXPECT_EQ(m_sandbox.Entries(), QStringList{QStringLiteral("TavimoorNMS")});
    // Every user reads it at start-up; only administrators write it.
    EXPECT_EQ(QFile::permissions(m_sandbox.PasswordFile()) & 0x7077,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

TEST_F(CPasswordStoreTest, FailedReplaceKeepsTheOldFile)
{
    m_sandbox.WritePasswordFile(ShiftedLayout("old"));
    {
        // Replacing needs write access to the folder, not just to the file. The inner block ends
        // the enforcement object before the folder is made writable again.
        m_sandbox.SetFolderWritable(false);
        CFilePermissionsEnforced enforced;
        EXPECT_FALSE(ReplacePasswordFile(PasswordFilePath(), "new"));
    }
    m_sandbox.SetFolderWritable(true);
    EXPECT_EQ(m_sandbox.ReadPasswordFile(), ShiftedLayout("old"));
    EXPECT_EQ(m_sandbox.Entries(), QStringList{QStringLiteral("TavimoorNMS")});
}

TEST_F(CPasswordStoreTest, FailedRenameRemovesTheTemporary)
{
    // A file cannot be renamed onto a folder, so the replacement fails at its last step, when the
    // temporary already exists. The one entry expected below is that folder.
    m_sandbox.PutFolderInPlaceOfFile();
    EXPECT_FALSE(ReplacePasswordFile(PasswordFilePath(), "new"));
    EXPECT_EQ(m_sandbox.Entries(), QStringList{QStringLiteral("TavimoorNMS")});
}

TEST_F(CPasswordStoreTest, PlaceholderNeverTruncatesAPassword)
{
    ASSERT_TRUE(CreatePlaceholder(PasswordFilePath()));
    EXPECT_EQ(m_sandbox.ReadPasswordFile(), QByteArray());
    m_sandbox.WritePasswordFile(ShiftedLayout("abc"));
    // The second call meets a file with content and has to report failure and leave the bytes as
    // they are.
    EXPECT_FALSE(CreatePlaceholder(PasswordFilePath()));
    EXPECT_EQ(m_sandbox.ReadPasswordFile(), ShiftedLayout("abc"));
}

TEST_F(CPasswordStoreTest, OnlyTheEmptyPlaceholderIsRemovedOnCancel)
{
    // With no file present the call must do nothing, and above all must not create one.
    RemoveIfPlaceholder(PasswordFilePath());
    EXPECT_FALSE(PasswordFileExists(PasswordFilePath()));
    m_sandbox.WritePasswordFile(ShiftedLayout("abc"));
    RemoveIfPlaceholder(PasswordFilePath());
    EXPECT_EQ(m_sandbox.ReadPasswordFile(), ShiftedLayout("abc"));
    // The same path now holds zero bytes. Content decides: three encoded characters were kept
    // above, and the empty file is removed.
    m_sandbox.WritePasswordFile({});
    RemoveIfPlaceholder(PasswordFilePath());
    EXPECT_FALSE(PasswordFileExists(PasswordFilePath()));
}

} // namespace
