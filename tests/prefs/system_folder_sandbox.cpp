// SPDX-License-Identifier: GPL-3.0-or-later
#include "system_folder_sandbox.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// Points TAVIMOOR_SYSCONF_DIR at a fresh temporary folder and unsets it again on destruction. The
// variable belongs to the whole process, so only one sandbox should live at a time. Tests place
// bytes, often from ShiftedLayout, with WritePasswordFile and read back what the code under test
// left.
CSystemFolderSandbox::CSystemFolderSandbox()
{
    EXPECT_TRUE(m_folder.isValid());
    qputenv("TAVIMOOR_SYSCONF_DIR", QFile::encodeName(m_folder.path()));
}

CSystemFolderSandbox::~CSystemFolderSandbox()
{
    qunsetenv("TAVIMOOR_SYSCONF_DIR");
    // Runs before m_folder is destroyed, because QTemporaryDir cannot remove entries from a folder
    // without write permission.
    SetFolderWritable(true);
}

QString CSystemFolderSandbox::PasswordFile() const
{
    return m_folder.filePath(QStringLiteral("TavimoorNMS"));
}

void CSystemFolderSandbox::WritePasswordFile(const QByteArray& content) const
{
    QFile file(PasswordFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

std::optional<QByteArray> CSystemFolderSandbox::ReadPasswordFile() const
{
    QFile file(PasswordFile());
    // A folder in the file's place passes exists() but fails to open, so it gives nullopt too.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void CSystemFolderSandbox::PutFolderInPlaceOfFile() const
{
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("TavimoorNMS")));
}

void CSystemFolderSandbox::SetFolderWritable(bool bWritable) const
{
    const QFileDevice::Permissions read = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    EXPECT_TRUE(QFile::setPermissions(m_folder.path(), bWritable ? read | QFileDevice::WriteOwner : read));
}

QStringList CSystemFolderSandbox::Entries() const
{
    return QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray ShiftedLayout(const QByteArray& password, int nCount)
{
    const int n = nCount < 0 ? int(password.size()) : nCount;
    QByteArray bytes;
    // For "abc" the result is 03 00 61 63 65. An explicit nCount changes only these two bytes; the
    // whole password still follows.
    bytes.append(char(n & 0xff)).append(char((n >> 8) & 0xff));
    for (int i = 0; i < password.size(); ++i)
        bytes.append(char((static_cast<unsigned char>(password[i]) + i) & 0xff));
    return bytes;
}
