// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A 64 KiB file system (tmpfs) mounted on a temporary folder for the time of
// a test, so writes meet a full disk for real. Mounting needs the right to
// mount; without it the tests that need one are skipped.

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class CSmallDisk {
public:
    static constexpr int kDiskBytes = 64 * 1024;
    CSmallDisk() = default;
    CSmallDisk(const CSmallDisk&) = delete;
    CSmallDisk& operator=(const CSmallDisk&) = delete;
    ~CSmallDisk();
    // False with the system's reason when it cannot be mounted.
    bool Mount(QString* pReason);
    QString Path(const QString& strName) const { return m_folder.filePath(strName); }
    QString Folder() const { return m_folder.path(); }
    // Fills what is left of the disk; true when it is full.
    bool Fill();

private:
    QTemporaryDir m_folder;
    bool m_bMounted = false;
};

// Skips the test when the disk cannot be mounted.
#define NMS_MOUNT_SMALL_DISK_OR_SKIP(disk)                                                                          \
    do {                                                                                                            \
        QString strMountReason;                                                                                     \
        if (!(disk).Mount(&strMountReason))                                                                         \
            GTEST_SKIP() << "mounting a small file system is not permitted here: " << strMountReason.toStdString(); \
    } while (false)

class CSmallDiskTest : public ::testing::Test {
protected:
    static constexpr int kDiskBytes = CSmallDisk::kDiskBytes;
    void SetUp() override { NMS_MOUNT_SMALL_DISK_OR_SKIP(m_disk); }
    QString DiskPath(const QString& strName) const { return m_disk.Path(strName); }
    QString DiskFolder() const { return m_disk.Folder(); }
    bool FillDisk() { return m_disk.Fill(); }

private:
    CSmallDisk m_disk;
};
