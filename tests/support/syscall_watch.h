// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Records the umask(), fsync() and rename() calls the program makes (the
// program that compiles syscall_watch.cpp in takes these calls over and
// passes them on), so a test can see whether code changed the umask, or
// synced a file or a folder after the last rename into it.

#include <QString>

#include <cstdint>
#include <vector>

struct WatchedSync {
    std::uint64_t nDevice = 0;
    std::uint64_t nInode = 0;
    bool bFolder = false;
    int nRenamesBefore = 0; // renames made before this sync
};

namespace syscall_watch {
// Starts recording afresh.
void Reset();
int UmaskCalls();
std::vector<WatchedSync> Syncs();
int Renames();
// Whether an fsync since Reset() reached the file or folder at the path.
bool WasSynced(const QString& strPath);
// Whether the folder was synced after every rename made since Reset().
bool WasSyncedAfterRenames(const QString& strFolder);
} // namespace syscall_watch
