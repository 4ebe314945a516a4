// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/recorder.h"

#include "platform/core/file_move.h"
#include "platform/core/temp_file.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace {

// A lock on the file for as long as this process holds the recording; it
// goes with the process, however that ends.
int LockFile(const QString& strPath)
{
    // A flock belongs to the open file, not to the process, so a started program that inherited
    // the descriptor would keep the lock after this process ended. O_CLOEXEC prevents that.
    const int fd = ::open(QFile::encodeName(strPath).constData(), O_RDONLY | O_CLOEXEC);
    // LOCK_NB returns at once when another open of the file holds the lock. The result is -1 then,
    // as for a failed open, and Release() skips that value.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
} // namespace

// The exchanges leave the source with no path and -1 as descriptor, so its destructor closes
// nothing. A plain copy of the number would have both objects close the same descriptor.
CRecorder::CRecorder(CRecorder&& other) noexcept
    : m_pFile(std::move(other.m_pFile)),
      m_strTempPath(std::exchange(other.m_strTempPath, QString())),
      m_strError(std::exchange(other.m_strError, QString())),
      m_strReason(std::exchange(other.m_strReason, QString())),
      m_started(other.m_started),
      m_nBytes(std::exchange(other.m_nBytes, 0)),
      m_nLockFd(std::exchange(other.m_nLockFd, -1))
{
}

CRecorder& CRecorder::operator=(CRecorder&& other) noexcept
{
    if (this != &other) {
        // The recording held so far is closed but its file stays on the disk; only Discard()
        // deletes.
        Release();
        m_pFile = std::move(other.m_pFile);
        m_strTempPath = std::exchange(other.m_strTempPath, QString());
        m_strError = std::exchange(other.m_strError, QString());
        m_strReason = std::exchange(other.m_strReason, QString());
        m_started = other.m_started;
        m_nBytes = std::exchange(other.m_nBytes, 0);
        m_nLockFd = std::exchange(other.m_nLockFd, -1);
    }
    return *this;
}

CRecorder::~CRecorder()
{
    Release();
}

void CRecorder::Fail(const QString& strReason)
{
    // HasFailed() tests m_strError, so setting it is what stops further writes. The path goes into
    // the text, so this must run before Release() clears it.
    m_strReason = strReason;
    m_strError = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(m_strTempPath), strReason);
}

void CRecorder::Release()
{
    if (m_pFile) {
        m_pFile->close();
        m_pFile.reset();
    }
    // Setting -1 makes a second Release(), such as the destructor's after a save, harmless: the
    // system may have given the number to another file by then.
    if (m_nLockFd >= 0)
        ::close(std::exchange(m_nLockFd, -1));
    m_strTempPath.clear();
}

bool CRecorder::Start(const QString& strPrefix, QString* pError, const QString& strFolder)
{
    // A finished but unsaved recording counts too, because a new path here would lose track of its
    // file.
    if (HoldsFile()) {
        if (pError)
            *pError = QStringLiteral("A recording is already running.");
        return false;
    }
    std::unique_ptr<QFile> file = strFolder.isEmpty() ? CreateTempFile(strPrefix, pError)
                                                      : CreateTempFileIn(strFolder, strPrefix, pError);
    if (!file)
        return false;
    m_strTempPath = file->fileName();
    m_pFile = std::move(file);
    m_nLockFd = LockFile(m_strTempPath);
    // A failure left from the previous recording would make Write() refuse the first piece of this
    // one.
    m_strError.clear();
    m_strReason.clear();
    m_nBytes = 0;
    m_started = QDateTime::currentDateTime();
    return true;
}

bool CRecorder::Write(const char* p, qint64 n)
{
    if (!m_pFile || HasFailed())
        return false;
    // A short write counts as failed, and m_nBytes grows only by whole pieces that were flushed.
    // With 100-byte pieces and a failure in the third, it stays at 200 and later calls return
    // false.
    const bool bTaken = m_pFile->write(p, n) == n;
    // A flush cut short by a full disk carries no reason; the system gives
    // it when the rest is tried once more.
    if (bTaken && (m_pFile->flush() || m_pFile->flush())) {
        m_nBytes += n;
        return true;
    }
    Fail(m_pFile->errorString());
    return false;
}

bool CRecorder::Finish(QString* pError)
{
    if (!m_pFile) {
        if (pError)
            *pError = QStringLiteral("No recording is running.");
        return false;
    }
    // Skipped after a failed write, so the first error is the one reported. It needs the open
    // handle and therefore comes before close().
    if (!HasFailed() && ::fsync(m_pFile->handle()) != 0)
        Fail(QString::fromLocal8Bit(std::strerror(errno)));
    m_pFile->close();
    if (!HasFailed() && m_pFile->error() != QFileDevice::NoError)
        Fail(m_pFile->errorString());
    // From here IsOpen() is false while the path and the lock remain, the state SaveAs() requires.
    m_pFile.reset();
    if (HasFailed()) {
        if (pError)
            *pError = m_strError;
        return false;
    }
    return true;
}

bool CRecorder::SaveAs(const QString& strTarget, QString* pError)
{
    return SaveAs(QFile::encodeName(strTarget), pError);
}

bool CRecorder::SaveAs(const QByteArray& target, QString* pError)
{
    if (m_pFile || !HoldsFile()) {
        if (pError)
            *pError = QStringLiteral("No finished recording to save.");
        return false;
    }
    QString strMoveError;
    if (!MoveFileReplacing(m_strTempPath, target, &strMoveError)) {
        // A move whose last step (the folder's sync) failed has taken the file.
        const bool bKept = QFileInfo::exists(m_strTempPath);
        if (pError)
            *pError = bKept ? strMoveError
                                  + QStringLiteral("\nThe recorded data are kept in %1.")
                                        .arg(QDir::toNativeSeparators(m_strTempPath))
                            : strMoveError;
        // The file is no longer at the temporary path, so nothing is held any more, though the
        // caller still gets false and the error.
        if (!bKept)
            Release();
        return false;
    }
    Release();
    return true;
}

void CRecorder::Discard()
{
    // Copied first because Release() clears the member.
    const QString strPath = m_strTempPath;
    Release();
    if (!strPath.isEmpty())
        QFile::remove(strPath);
}

CRecorder CRecorder::Adopt(const QString& strPath)
{
    CRecorder recorder;
    // With a path and no open file this equals the state after Finish(): SaveAs() and Discard()
    // work, Write() refuses.
    recorder.m_strTempPath = strPath;
    recorder.m_nLockFd = LockFile(strPath);
    recorder.m_nBytes = QFileInfo(strPath).size();
    // Not every file system records a birth time; the last change stands in for it.
    recorder.m_started = QFileInfo(strPath).birthTime().isValid() ? QFileInfo(strPath).birthTime()
                                                                  : QFileInfo(strPath).lastModified();
    return recorder;
}
