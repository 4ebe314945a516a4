// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/posix_file.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Wraps POSIX file calls so that interruptions, short transfers and late errors are handled in one
// place. ReplaceFileWith builds on the other helpers: it fills a temporary file in the target's
// folder, syncs and closes it, renames it over the target and then syncs the folder. Failures
// travel through errno, so it has to be read before another call changes it.
CFileDescriptor::~CFileDescriptor()
{
    if (m_hFd >= 0)
        ::close(m_hFd);
}

bool CFileDescriptor::Close()
{
    // The descriptor is given up before closing, so the destructor does not close the same number
    // again, even when close fails.
    const int fd = std::exchange(m_hFd, -1);
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    return ::close(fd) == 0;
}

int OpenRetrying(const QByteArray& path, int flags, mode_t mode)
{
    int fd;
    do
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool WriteAll(int fd, const char* p, std::size_t n)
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
        // A write may take only part of the data: of 10 bytes with 4 written, the loop goes on
        // with the remaining 6.
        p += nWritten;
        n -= std::size_t(nWritten);
    }
    return true;
}

bool ReadUpTo(int fd, qsizetype nLimit, QByteArray& bytes)
{
    // The buffer is sized to the limit first and cut to what was read at the end; after a read
    // error it keeps the full size, so its contents count only on true.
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

bool SyncFolder(const QByteArray& folder)
{
    CFileDescriptor dir(OpenRetrying(folder, O_RDONLY | O_DIRECTORY));
    return dir.IsOpen() && ::fsync(dir.Get()) == 0;
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype nSlash = path.lastIndexOf('/');
    // A bare "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
    if (nSlash < 0)
        return QByteArrayLiteral(".");
    return nSlash == 0 ? QByteArrayLiteral("/") : path.left(nSlash);
}

mode_t NewFileMode()
{
    // umask() can only be read by setting it, which would change it for
    // every thread for a moment; the kernel reports it here instead.
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool bOk = false;
                // The mask is parsed as octal: 0022 leaves 0644 of 0666.
                const uint nMask = line.mid(6).trimmed().toUInt(&bOk, 8);
                if (bOk)
                    mask = mode_t(nMask & 0777);
                break;
            }
        }
    }
    return 0666 & ~mask;
}

ReplaceResult ReplaceFileWith(const QByteArray& target, mode_t mode, const FileFiller& fill)
{
    const QByteArray folder = FolderOf(target);
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    // mkostemp writes the chosen name over the X's in this buffer, so the rename and unlink below
    // use the real name.
    QByteArray part = folder + "/." + name + ".part-XXXXXX";
    CFileDescriptor file(::mkostemp(part.data(), O_CLOEXEC));
    if (!file.IsOpen())
        return {errno, false};
    int nError = fill(file.Get());
    if (nError == 0 && ::fchmod(file.Get(), mode) != 0)
        nError = errno;
    // Synced before the rename, so the target's name does not come to stand for contents not yet
    // on the disk.
    if (nError == 0 && ::fsync(file.Get()) != 0)
        nError = errno;
    // The file is closed even after a failure, but the first error is the one kept.
    if (!file.Close() && nError == 0)
        nError = errno;
    if (nError == 0 && std::rename(part.constData(), target.constData()) != 0)
        nError = errno;
    if (nError != 0) {
        ::unlink(part.constData());
        return {nError, false};
    }
    // The rename has already happened here, so a failed folder sync is reported with bReplaced
    // true.
    return {SyncFolder(folder) ? 0 : errno, true};
}
