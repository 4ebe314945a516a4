// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_store.h"

#include "platform/core/posix_file.h"
#include "platform/core/system_folder.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The longest meaningful file: a shifted-layout count and its bytes.
constexpr qsizetype kMaxFileBytes = 2 + 0xffff;
constexpr mode_t kFileMode = 0644; // administrators write, every user reads

QByteArray NativePath(const QString& strPath)
{
    return QFile::encodeName(strPath);
}

// Only root, or the user running the console when the file is theirs (a
// per-user install), may be able to change what the login trusts.
bool OnlyOwnerCanWrite(const struct stat& info, bool bFolder)
{
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & S_IWGRP) && info.st_gid != 0)
        return false;
    // In a sticky folder only an entry's owner may replace it.
    return !(info.st_mode & S_IWOTH) || (bFolder && (info.st_mode & S_ISVTX));
}

bool IsProtected(const QString& strPath, const struct stat& info)
{
    struct stat folder {};
    return OnlyOwnerCanWrite(info, false) && ::stat(FolderOf(NativePath(strPath)).constData(), &folder) == 0
           && OnlyOwnerCanWrite(folder, true);
}

} // namespace

QString PasswordFilePath()
{
    return SystemFolder() + QStringLiteral("/TavimoorNMS");
}

void ReadPasswordFile(const QString& strPath, CStoredCredential& credential)
{
    CFileDescriptor file(OpenRetrying(NativePath(strPath), O_RDONLY | O_NOCTTY));
    if (!file.IsOpen()) {
        credential.Clear(errno == ENOENT ? CStoredCredential::Kind::None : CStoredCredential::Kind::Unreadable);
        return;
    }
    struct stat info {};
    QByteArray bytes;
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || !ReadUpTo(file.Get(), kMaxFileBytes, bytes)) {
        credential.Clear(CStoredCredential::Kind::Unreadable);
        return;
    }
    if (!IsProtected(strPath, info)) {
        sodium_memzero(bytes.data(), std::size_t(bytes.size()));
        credential.Clear(CStoredCredential::Kind::Unprotected);
        return;
    }
    credential.Load(bytes);
    // An old file's bytes may be the password itself.
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), std::size_t(bytes.size()));
}

QString UnprotectedPasswordFileText(const QString& strPath)
{
    const QString strFolder = QString::fromLocal8Bit(FolderOf(NativePath(strPath)));
    return QStringLiteral("The password file %1 can be changed by other users, so it cannot protect the login.\n"
                          "Let only root (or you, for your own installation) own and write the file and its "
                          "folder, for example: chown root: %1 && chmod 644 %1 && chmod go-w %2")
        .arg(strPath, strFolder);
}

bool PasswordFileExists(const QString& strPath)
{
    struct stat info {};
    return ::lstat(NativePath(strPath).constData(), &info) == 0;
}

bool OpenExistingForUpdate(const QString& strPath)
{
    CFileDescriptor file(OpenRetrying(NativePath(strPath), O_RDWR | O_NOCTTY));
    return file.IsOpen();
}

bool CreatePlaceholder(const QString& strPath)
{
    CFileDescriptor file(OpenRetrying(NativePath(strPath), O_RDWR | O_CREAT | O_EXCL, kFileMode));
    return file.IsOpen() && file.Close();
}

void RemoveIfPlaceholder(const QString& strPath)
{
    const QByteArray path = NativePath(strPath);
    CFileDescriptor file(OpenRetrying(path, O_RDWR | O_NOCTTY));
    struct stat info {};
    if (!file.IsOpen() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != 0)
        return;
    file.Close();
    ::unlink(path.constData());
}

bool RemovePasswordFile(const QString& strPath)
{
    return ::unlink(NativePath(strPath).constData()) == 0;
}

bool ReplacePasswordFile(const QString& strPath, QByteArrayView content)
{
    return ReplaceFileWith(
               NativePath(strPath), kFileMode,
               [&](int fd) { return WriteAll(fd, content.data(), std::size_t(content.size())) ? 0 : errno; })
               .nError
           == 0;
}
