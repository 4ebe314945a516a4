// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/syscall_watch.h"

#include <QFile>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// These umask, fsync and rename definitions stand in for the C library's: each notes the call,
// then makes the system call itself. A sync is stored with its device, inode and the rename count
// so far, which lets the queries match a path to its syncs and order them against renames.
std::atomic<int> g_nUmaskCalls{0};
std::atomic<int> g_nRenames{0};
std::mutex g_syncsLock;
std::vector<WatchedSync> g_syncs;
} // namespace

extern "C" mode_t umask(mode_t mask)
{
    ++g_nUmaskCalls;
    // Calling umask() here would come back to this function, so the kernel is asked directly.
    return mode_t(::syscall(SYS_umask, mask));
}

extern "C" int fsync(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        const std::lock_guard<std::mutex> lock(g_syncsLock);
        g_syncs.push_back(
            {std::uint64_t(info.st_dev), std::uint64_t(info.st_ino), S_ISDIR(info.st_mode), g_nRenames.load()});
    }
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to)
{
    ++g_nRenames;
    return int(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

namespace syscall_watch {

void Reset()
{
    g_nUmaskCalls = 0;
    g_nRenames = 0;
    const std::lock_guard<std::mutex> lock(g_syncsLock);
    g_syncs.clear();
}

int UmaskCalls()
{
    return g_nUmaskCalls;
}

std::vector<WatchedSync> Syncs()
{
    const std::lock_guard<std::mutex> lock(g_syncsLock);
    return g_syncs;
}

int Renames()
{
    return g_nRenames;
}

namespace {
bool SyncedWith(const QString& strPath, int nRenamesBefore)
{
    struct stat info {};
    if (::stat(QFile::encodeName(strPath).constData(), &info) != 0)
        return false;
    for (const WatchedSync& sync : Syncs()) {
        // Matching by inode, not name, still finds a file that was synced under a temporary name
        // and then renamed.
        if (sync.nDevice == std::uint64_t(info.st_dev) && sync.nInode == std::uint64_t(info.st_ino)
            && sync.nRenamesBefore >= nRenamesBefore)
            return true;
    }
    return false;
}
} // namespace

bool WasSynced(const QString& strPath)
{
    return SyncedWith(strPath, 0);
}

bool WasSyncedAfterRenames(const QString& strFolder)
{
    // After two renames, a sync recorded with count 1 is too early; one with count 2 passes.
    return SyncedWith(strFolder, Renames());
}

} // namespace syscall_watch
