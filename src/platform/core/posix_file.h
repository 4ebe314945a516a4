// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Checked POSIX file calls for the writers that must know their bytes are on
// the disk (saved recordings, the password file): every result is looked at,
// and errno says why a call failed.

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <sys/types.h>

// A file descriptor closed on every way out.
class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd = -1) : m_hFd(fd) {}
    ~CFileDescriptor();
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    int Get() const { return m_hFd; }
    bool IsOpen() const { return m_hFd >= 0; }
    // Closes now; false (errno set) when the close reported an error, which
    // on some file systems is where a failed write shows.
    bool Close();

private:
    int m_hFd;
};

// open() with O_CLOEXEC, repeated when a signal interrupts it.
int OpenRetrying(const QByteArray& path, int flags, mode_t mode = 0);
// Writes all n bytes; a write that makes no progress counts as ENOSPC.
bool WriteAll(int fd, const char* p, std::size_t n);
// Reads until the end of the file or nLimit bytes; false on a read error.
bool ReadUpTo(int fd, qsizetype nLimit, QByteArray& bytes);
// Puts the folder's entries (a rename into it) on the disk.
bool SyncFolder(const QByteArray& folder);
QByteArray FolderOf(const QByteArray& path);
// The mode a new file gets from the process's umask, read without changing it.
mode_t NewFileMode();

// What ReplaceFileWith's filler answers: 0, an errno value, or its own
// negative code, which is handed back unchanged.
using FileFiller = std::function<int(int fd)>;
struct ReplaceResult {
    int nError = 0;         // 0 or the failing call's error
    bool bReplaced = false; // the new file stands at the target (only its folder's sync can have failed)
};
// Writes a new file beside target through fill, gives it mode, puts it on
// the disk, renames it over target and syncs the folder. The target is the
// old file or the whole new one; nothing is left beside it on failure.
ReplaceResult ReplaceFileWith(const QByteArray& target, mode_t mode, const FileFiller& fill);
