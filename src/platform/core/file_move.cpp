#include "platform/core/file_move.h"

#include "platform/core/temp_file.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {
constexpr qint64 kCopyChunk = 1 << 20;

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
} // namespace

bool CopyReplacingThenRemove(const QString& strSource, const QString& strTarget, QString* pError)
{
    QFile source(strSource);
    if (!source.open(QIODevice::ReadOnly)) {
        SetError(pError, strSource, strTarget, source.errorString());
        return false;
    }
    QSaveFile target(strTarget);
    if (!target.open(QIODevice::WriteOnly)) {
        SetError(pError, strSource, strTarget, target.errorString());
        return false;
    }
    QByteArray chunk;
    for (;;) {
        chunk = source.read(kCopyChunk);
        if (chunk.isEmpty())
            break;
        qint64 nWritten = target.write(chunk);
        // A short write (a full disk) carries no reason; the system gives
        // it when the rest is tried once more.
        if (nWritten >= 0 && nWritten < chunk.size()) {
            const qint64 nRest = target.write(chunk.constData() + nWritten, chunk.size() - nWritten);
            nWritten = nRest < 0 ? -1 : nWritten + nRest;
        }
        if (nWritten != chunk.size()) {
            SetError(pError, strSource, strTarget, target.errorString());
            target.cancelWriting();
            return false;
        }
    }
    if (source.error() != QFileDevice::NoError) {
        SetError(pError, strSource, strTarget, source.errorString());
        target.cancelWriting();
        return false;
    }
    if (!target.commit()) {
        SetError(pError, strSource, strTarget, target.errorString());
        return false;
    }
    source.close();
    // The copy is complete; a source that cannot be removed is only a leftover.
    QFile::remove(strSource);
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
        return true;
    }
    const int nError = errno;
    if (nError != EXDEV) {
        SetError(pError, strSource, strTarget, QString::fromLocal8Bit(std::strerror(nError)));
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
