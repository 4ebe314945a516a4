// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/file_move.h"

#include "platform/core/posix_file.h"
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
    return nError == kShortCopy ? QStringLiteral("the copy is incomplete")
                                : QString::fromLocal8Bit(std::strerror(nError));
}

void SetError(QString* pError, const QString& strSource, const QString& strTarget, const QString& strReason)
{
    if (pError)
        *pError = QStringLiteral("Cannot move %1 to %2: %3")
                      .arg(QDir::toNativeSeparators(strSource), QDir::toNativeSeparators(strTarget), strReason);
}

// The file is in place but its folder entry may not survive a power loss.
void SetSyncError(QString* pError, const QString& strTarget, int nError)
{
    if (pError)
        *pError = QStringLiteral("%1 was saved, but its folder could not be written to the disk: %2")
                      .arg(QDir::toNativeSeparators(strTarget), SystemReason(nError));
}

// The mode the finished file is to have: that of the file it replaces, else
// what the user's umask gives a new file. The temporary file it comes from
// is private to its owner while it is written.
mode_t FinalMode(const QByteArray& target)
{
    struct stat existing;
    if (::stat(target.constData(), &existing) == 0)
        return existing.st_mode & 07777;
    return NewFileMode();
}

// Copies in into out: 0, the system's error number, or kShortCopy.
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
    struct stat written;
    if (::fstat(out, &written) != 0)
        return errno;
    if (nCopied != nExpected || written.st_size != nExpected)
        return kShortCopy;
    return 0;
}
} // namespace

bool CopyReplacingThenRemove(const QString& strSource, const QString& strTarget, QString* pError)
{
    const QByteArray source = QFile::encodeName(strSource);
    const QByteArray target = QFile::encodeName(strTarget);
    const CFileDescriptor in(OpenRetrying(source, O_RDONLY));
    struct stat sourceInfo;
    if (!in.IsOpen() || ::fstat(in.Get(), &sourceInfo) != 0) {
        SetError(pError, strSource, strTarget, SystemReason(errno));
        return false;
    }
    const ReplaceResult result = ReplaceFileWith(target, FinalMode(target),
                                                 [&](int out) { return CopyInto(in.Get(), out, sourceInfo.st_size); });
    if (result.nError != 0) {
        // The source stays, also when only the folder's sync failed.
        if (result.bReplaced)
            SetSyncError(pError, strTarget, result.nError);
        else
            SetError(pError, strSource, strTarget, SystemReason(result.nError));
        return false;
    }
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
    // The mode goes on before the rename, so a failure leaves both files as they were.
    if (::chmod(source.constData(), FinalMode(target)) != 0) {
        SetError(pError, strSource, strTarget, SystemReason(errno));
        return false;
    }
    // rename() replaces the target in one step on the same file system.
    if (std::rename(source.constData(), target.constData()) == 0) {
        if (!SyncFolder(FolderOf(target))) {
            SetSyncError(pError, strTarget, errno);
            return false;
        }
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
    const QString strFolder = QFile::decodeName(FolderOf(target));
    QString strError;
    std::unique_ptr<QFile> staging = CreateTempFileIn(strFolder, QStringLiteral(".move"), &strError);
    if (!staging) {
        SetError(pError, strSource, strTarget, strError);
        return false;
    }
    const QString strStaging = staging->fileName();
    staging.reset();
    const mode_t mode = FinalMode(target);
    if (!CopyReplacingThenRemove(strSource, strStaging, pError)) {
        QFile::remove(strStaging);
        return false;
    }
    // The source is gone by now: on failure the copy stays where it is and the message says where.
    const QByteArray staged = QFile::encodeName(strStaging);
    if (::chmod(staged.constData(), mode) != 0 || std::rename(staged.constData(), target.constData()) != 0) {
        SetError(pError, strStaging, strTarget, SystemReason(errno));
        return false;
    }
    if (!SyncFolder(FolderOf(target))) {
        SetSyncError(pError, strTarget, errno);
        return false;
    }
    return true;
}
