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
    credential.Load(bytes);
    // An old file's bytes may be the password itself.
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), std::size_t(bytes.size()));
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
    return ReplaceFileWith(NativePath(strPath), kFileMode, [&](int fd) {
               return WriteAll(fd, content.data(), std::size_t(content.size())) ? 0 : errno;
           }).nError == 0;
}
