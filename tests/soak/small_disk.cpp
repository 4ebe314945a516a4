// SPDX-License-Identifier: GPL-3.0-or-later
#include "soak/small_disk.h"

#include <QFile>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

// Mounts a tmpfs of kDiskBytes over a temporary folder and fills it on request. Mount must succeed
// before Fill means anything. The destructor unmounts before m_folder removes the directory, and
// MNT_DETACH lets that work even while a file is open.
CSmallDisk::~CSmallDisk()
{
    if (m_bMounted)
        umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
}

bool CSmallDisk::Mount(QString* pReason)
{
    if (!m_folder.isValid()) {
        *pReason = m_folder.errorString();
        return false;
    }
    const QByteArray options = "size=" + QByteArray::number(kDiskBytes) + ",mode=0700";
    if (mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
              options.constData())
        != 0) {
        *pReason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_bMounted = true;
    return true;
}

bool CSmallDisk::Fill()
{
    QFile filler(Path(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'f');
    // Tries 32 blocks, twice the 64 KiB, so a disk of that size must refuse one; flush makes the
    // refusal show here instead of staying in QFile's buffer.
    for (int i = 0; i < 2 * kDiskBytes / block.size(); ++i) {
        if (filler.write(block) != block.size() || !filler.flush())
            return true;
    }
    return false;
}
