// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/regular_file.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool OpenRegularFileForReading(QFile& file, const QString& strPath, QString* pError)
{
    const QString strShown = QDir::toNativeSeparators(strPath);
    // Non-blocking, so that opening a FIFO without a writer returns at once;
    // the kind is then checked on the open descriptor, not on the name.
    const int fd = ::open(QFile::encodeName(strPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (pError)
            *pError = QStringLiteral("Cannot open %1: %2").arg(strShown, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        if (pError)
            *pError = QStringLiteral("%1 is not a regular file.").arg(strShown);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (pError)
            *pError = QStringLiteral("Cannot open %1: %2").arg(strShown, file.errorString());
        return false;
    }
    return true;
}
