// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/recording_leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// This user's own regular file that no running recorder holds.
bool IsFreeOwnFile(const QString& strPath)
{
    // O_NOFOLLOW makes the open fail on a symbolic link, so a link with a matching name is not
    // reported as a recording.
    const int fd = ::open(QFile::encodeName(strPath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat info;
    // The checks use the open descriptor, so they all concern the same file even if the name
    // changes hands. The trial lock also fails against a recorder in this process, since each open
    // counts separately; closing drops it again.
    bool bFree = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
                 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return bFree;
}
} // namespace

QList<LeftoverRecording> FindLeftoverRecordings(const QString& strFolder, const QStringList& prefixes)
{
    QList<LeftoverRecording> found;
    // An empty path would make QDir search the current directory.
    if (strFolder.isEmpty())
        return found;
    const QDir folder(strFolder);
    for (const QString& strPrefix : prefixes) {
        const QFileInfoList files = folder.entryInfoList({strPrefix + QStringLiteral("*.tmp")},
                                                         QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& file : files) {
            if (!IsFreeOwnFile(file.filePath()))
                continue;
            found.append({file.filePath(), strPrefix, file.size(), file.lastModified()});
        }
    }
    // The files were gathered prefix by prefix, so the order by time has to be made across all of
    // them.
    std::sort(found.begin(), found.end(),
              [](const LeftoverRecording& a, const LeftoverRecording& b) { return a.lastWritten < b.lastWritten; });
    return found;
}
