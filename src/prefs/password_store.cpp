// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_store.h"

#include "platform/core/system_folder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The longest meaningful file: a shifted-layout count and its bytes.
constexpr qsizetype kMaxFileBytes = 2 + 0xffff;
constexpr mode_t kFileMode = 0644; // administrators write, every user reads

class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }
    // Closes now and says whether the close reported an error.
    bool Close()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd >= 0 && ::close(fd) == 0;
    }

private:
    int m_fd;
};

QByteArray NativePath(const QString& strPath)
{
    return QFile::encodeName(strPath);
}

int OpenRetrying(const QByteArray& path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool WriteAll(int fd, QByteArrayView content)
{
    const char* p = content.data();
    qsizetype nLeft = content.size();
    while (nLeft > 0) {
        const ssize_t nWritten = ::write(fd, p, std::size_t(nLeft));
        if (nWritten < 0 && errno == EINTR)
            continue;
        if (nWritten <= 0)
            return false;
        p += nWritten;
        nLeft -= nWritten;
    }
    return true;
}

// Reads at most nLimit bytes; false on a read error.
bool ReadUpTo(int fd, qsizetype nLimit, QByteArray& bytes)
{
    bytes.resize(nLimit);
    qsizetype nHave = 0;
    while (nHave < nLimit) {
        const ssize_t nRead = ::read(fd, bytes.data() + nHave, std::size_t(nLimit - nHave));
        if (nRead < 0 && errno == EINTR)
            continue;
        if (nRead < 0)
            return false;
        if (nRead == 0)
            break;
        nHave += nRead;
    }
    bytes.truncate(nHave);
    return true;
}

// Makes a finished rename survive a power loss; a folder that cannot be
// synced does not undo the replacement.
void SyncFolder(const QByteArray& folder)
{
    CFileDescriptor dir(OpenRetrying(folder, O_RDONLY | O_DIRECTORY));
    if (dir.IsOpen())
        ::fsync(dir.Get());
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
    const QFileInfo target(strPath);
    const QByteArray folder = NativePath(target.path());
    QByteArray temporary = folder + "/." + NativePath(target.fileName()) + ".XXXXXX";
    CFileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.IsOpen())
        return false;
    bool bDone = ::fchmod(file.Get(), kFileMode) == 0 && WriteAll(file.Get(), content) && ::fsync(file.Get()) == 0;
    bDone = file.Close() && bDone;
    bDone = bDone && ::rename(temporary.constData(), NativePath(strPath).constData()) == 0;
    if (!bDone) {
        ::unlink(temporary.constData());
        return false;
    }
    SyncFolder(folder);
    return true;
}
