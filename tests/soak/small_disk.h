#pragma once
// A 64 KiB file system (tmpfs) mounted on a temporary folder for the time of
// a test, so writes meet a full disk for real. Mounting needs the right to
// mount; without it the fixture skips the test.

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class SmallDiskTest : public ::testing::Test {
protected:
    static constexpr int kDiskBytes = 64 * 1024;
    void SetUp() override;
    void TearDown() override;
    QString DiskPath(const QString& strName) const { return m_folder.filePath(strName); }
    QString DiskFolder() const { return m_folder.path(); }
    // Fills what is left of the disk; true when it is full.
    bool FillDisk();

private:
    QTemporaryDir m_folder;
    bool m_bMounted = false;
};
