// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/file_move.h"

#include "platform/core/temp_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kCopyChunk = 1 << 20;
// CopyInto's answer when the copy's size is not the source's.
constexpr int kShortCopy = -1;

QString SystemReason(int nError)
{
    return QString::fromLocal8Bit(std::strerror(nError));
}

void SetError(QString* pError, const QString& strSource, const QString& strTarget, const QString& strReason)
{
    if (pError)
        *pError = QStringLiteral("Cannot move %1 to %2: %3")
                      .arg(QDir::toNativeSeparators(strSource), QDir::toNativeSeparators(strTarget), strReason);
}
// The mode the finished file is to have: that of the file it replaces, else
// what the user's umask gives a new file. The temporary file it comes from
// is private to its owner while it is written.
mode_t FinalMode(const QByteArray& target)
{
    struct stat existing;
    if (::stat(target.constData(), &existing) == 0)
        return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A file descriptor closed on every way out.
class CFd {
public:
    explicit CFd(int fd = -1) : m_fd(fd) {}
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    ~CFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int Get() const { return m_fd; }
    // The close's own result: on some file systems the last error shows here.
    int Close() { return ::close(std::exchange(m_fd, -1)); }

private:
    int m_fd;
};

bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t nWritten = ::write(fd, p, n);
        if (nWritten < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (nWritten == 0) {
            errno = ENOSPC;
            return false;
        }
        p += nWritten;
        n -= size_t(nWritten);
    }
    return true;
}

// Copies in into out and puts it on the disk: 0, the system's error number,
// or kShortCopy.
int CopyInto(int in, int out, off_t nExpected)
{
    std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
    off_t nCopied = 0;
    for (;;) {
        const ssize_t nRead = ::read(in, buffer.get(), kCopyChunk);
        if (nRead < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (nRead == 0)
            break;
        if (!WriteAll(out, buffer.get(), size_t(nRead)))
            return errno;
        nCopied += nRead;
    }
    // The data must be on the disk, not in a cache that may still fail.
    if (::fsync(out) != 0)
        return errno;
    struct stat written;
    if (::fstat(out, &written) != 0)
        return errno;
    if (nCopied != nExpected || written.st_size != nExpected)
        return kShortCopy;
    return 0;
}

void SyncFolderOf(const QString& strPath)
{
    const CFd folder(::open(QFile::encodeName(QFileInfo(strPath).absolutePath()).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0)
        ::fsync(folder.Get());
}
} // namespace

bool CopyReplacingThenRemove(const QString& strSource, const QString& strTarget, QString* pError)
{
    const QByteArray source = QFile::encodeName(strSource);
    const QByteArray target = QFile::encodeName(strTarget);
    const CFd in(::open(source.constData(), O_RDONLY | O_CLOEXEC));
    struct stat sourceInfo;
    if (in.Get() < 0 || ::fstat(in.Get(), &sourceInfo) != 0) {
        SetError(pError, strSource, strTarget, SystemReason(errno));
        return false;
    }
    const mode_t mode = FinalMode(target);
    // Written beside the target and renamed over it once complete, so the
    // target is either the old file or the whole new one.
    QByteArray partName = target + ".part-XXXXXX";
    CFd out(::mkostemp(partName.data(), O_CLOEXEC));
    if (out.Get() < 0) {
        SetError(pError, strSource, strTarget, SystemReason(errno));
        return false;
    }
    int nError = CopyInto(in.Get(), out.Get(), sourceInfo.st_size);
    if (nError == 0 && ::fchmod(out.Get(), mode) != 0)
        nError = errno;
    if (out.Close() != 0 && nError == 0)
        nError = errno;
    if (nError == 0 && std::rename(partName.constData(), target.constData()) != 0)
        nError = errno;
    if (nError != 0) {
        ::unlink(partName.constData());
        SetError(pError, strSource, strTarget,
                 nError == kShortCopy ? QStringLiteral("the copy is incomplete") : SystemReason(nError));
        return false;
    }
    SyncFolderOf(strTarget);
    // The copy is complete and on the disk; a source that cannot be removed
    // is only a leftover.
    ::unlink(source.constData());
    return true;
}

bool MoveFileReplacing(const QString& strSource, const QString& strTarget, QString* pError)
{
    return MoveFileReplacing(strSource, QFile::encodeName(strTarget), pError);
}

bool MoveFileReplacing(const QString& strSource, const QByteArray& target, QString* pError)
{
    const QByteArray source = QFile::encodeName(strSource);
    const QString strTarget = QFile::decodeName(target);
    const mode_t mode = FinalMode(target);
    // rename() replaces the target in one step on the same file system.
    if (std::rename(source.constData(), target.constData()) == 0) {
        ::chmod(target.constData(), mode);
        SyncFolderOf(strTarget);
        return true;
    }
    const int nError = errno;
    if (nError != EXDEV) {
        SetError(pError, strSource, strTarget, SystemReason(nError));
        return false;
    }
    if (QFile::encodeName(strTarget) == target)
        return CopyReplacingThenRemove(strSource, strTarget, pError);
    // A name Qt cannot spell: the copy is made beside the target under a
    // name it can, then renamed to the exact bytes in one step.
    const int nSlash = target.lastIndexOf('/');
    const QString strFolder = nSlash < 0 ? QStringLiteral(".") : QFile::decodeName(target.left(std::max(nSlash, 1)));
    QString strError;
    std::unique_ptr<QFile> staging = CreateTempFileIn(strFolder, QStringLiteral(".move"), &strError);
    if (!staging) {
        SetError(pError, strSource, strTarget, strError);
        return false;
    }
    const QString strStaging = staging->fileName();
    staging.reset();
    if (!CopyReplacingThenRemove(strSource, strStaging, pError)) {
        QFile::remove(strStaging);
        return false;
    }
    if (std::rename(QFile::encodeName(strStaging).constData(), target.constData()) != 0) {
        // The source is gone by now: the copy stays where it is and the message says where.
        SetError(pError, strStaging, strTarget, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::chmod(target.constData(), mode);
    return true;
}
