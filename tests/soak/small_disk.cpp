#include "soak/small_disk.h"

#include <QFile>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

void SmallDiskTest::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    const QByteArray options = "size=" + QByteArray::number(kDiskBytes) + ",mode=0700";
    if (mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
              options.constData())
        != 0)
        GTEST_SKIP() << "mounting a small file system is not permitted here: " << std::strerror(errno);
    m_bMounted = true;
}

void SmallDiskTest::TearDown()
{
    if (m_bMounted)
        umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
}

bool SmallDiskTest::FillDisk()
{
    QFile filler(DiskPath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'f');
    for (int i = 0; i < 2 * kDiskBytes / block.size(); ++i) {
        if (filler.write(block) != block.size() || !filler.flush())
            return true;
    }
    return false;
}
