// SPDX-License-Identifier: GPL-3.0-or-later
// A mapped file that another program cuts short: reads past the new end give
// zeros and mark the mapping damaged instead of ending the process, while a
// bus error anywhere else still ends it.

#include "platform/core/mapped_file.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const qint64 kPage = qint64(::sysconf(_SC_PAGESIZE));

// Bytes that differ from zero everywhere, so a zero read is never real.
QByteArray Pattern(qint64 nSize)
{
    QByteArray bytes(qsizetype(nSize), Qt::Uninitialized);
    for (qint64 i = 0; i < nSize; ++i)
        bytes[qsizetype(i)] = char(1 + i % 251);
    return bytes;
}

// Cuts the file short through a descriptor of its own, as another program would.
bool CutFile(const QString& strPath, qint64 nSize)
{
    const int fd = ::open(QFile::encodeName(strPath).constData(), O_WRONLY);
    if (fd < 0)
        return false;
    const bool bCut = ::ftruncate(fd, off_t(nSize)) == 0;
    ::close(fd);
    return bCut;
}

std::uint8_t ReadAt(const CMappedFile& mapping, qint64 nOffset)
{
    return *static_cast<const volatile uchar*>(mapping.Data() + nOffset);
}

class CMappedFileTest : public ::testing::Test {
protected:
    QString WriteFile(qint64 nSize)
    {
        const QString strPath = m_folder.filePath(QStringLiteral("mapped.bin"));
        QFile file(strPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(Pattern(nSize)), nSize);
        return strPath;
    }

    QTemporaryDir m_folder;
};

} // namespace

TEST_F(CMappedFileTest, ReadsPastANewEndGiveZerosAndMarkTheMappingDamaged)
{
    struct Case {
        const char* pName;
        qint64 nCutTo;
    };
    const qint64 nSize = 8 * kPage;
    const Case cases[] = {
        {"to nothing", 0},
        {"to a page boundary", 3 * kPage},
        {"inside a page", 3 * kPage + 100},
        {"inside the last page", 7 * kPage + 5},
    };
    const QByteArray expected = Pattern(nSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pName);
        const QString strPath = WriteFile(nSize);
        CMappedFile mapping;
        QString strError;
        ASSERT_TRUE(mapping.Open(strPath, &strError)) << strError.toStdString();
        EXPECT_EQ(ReadAt(mapping, nSize - 1), std::uint8_t(expected.back()));
        ASSERT_TRUE(CutFile(strPath, c.nCutTo));
        // The reads past the new end: the next page and the last one.
        const qint64 nNextPage = (c.nCutTo + kPage - 1) / kPage * kPage;
        for (qint64 nOffset : {nNextPage, nSize - 1}) {
            if (nOffset < nSize) {
                EXPECT_EQ(ReadAt(mapping, nOffset), 0) << "offset " << nOffset;
            }
        }
        EXPECT_EQ(mapping.IsDamaged(), nNextPage < nSize);
        EXPECT_EQ(mapping.IntactSize(), c.nCutTo);
        // What the file still holds reads as before.
        for (qint64 nOffset = 0; nOffset < c.nCutTo; nOffset += 97)
            ASSERT_EQ(ReadAt(mapping, nOffset), std::uint8_t(expected.at(qsizetype(nOffset)))) << nOffset;
        // Pages given back and read again are still zeros past the end, not a crash.
        mapping.Release(0, nSize);
        EXPECT_EQ(ReadAt(mapping, nSize - 1), 0);
    }
}

TEST_F(CMappedFileTest, AFileLeftWholeIsNeitherDamagedNorShorter)
{
    const QString strPath = WriteFile(2 * kPage + 10);
    CMappedFile mapping;
    ASSERT_TRUE(mapping.Open(strPath, nullptr));
    EXPECT_EQ(ReadAt(mapping, 2 * kPage + 9), std::uint8_t(Pattern(2 * kPage + 10).back()));
    EXPECT_FALSE(mapping.IsDamaged());
    EXPECT_EQ(mapping.IntactSize(), 2 * kPage + 10);
    // A file that grows is read as it was mapped.
    QFile file(strPath);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(QByteArray(int(kPage), 'x')), kPage);
    file.close();
    EXPECT_EQ(mapping.IntactSize(), 2 * kPage + 10);
}

// Mappings give their place in the guard's table back when they close, so
// files opened one after another never run out of places; one mapping's
// damage is not another's.
TEST_F(CMappedFileTest, ClosedMappingsGiveTheirPlaceBack)
{
    const QString strPath = WriteFile(kPage);
    const QString strOther = m_folder.filePath(QStringLiteral("other.bin"));
    ASSERT_TRUE(QFile::copy(strPath, strOther));
    for (int i = 0; i < CMappingGuard::kMaxGuarded + 10; ++i) {
        CMappedFile mapping;
        QString strError;
        ASSERT_TRUE(mapping.Open(strPath, &strError)) << i << ": " << strError.toStdString();
    }
    std::vector<std::unique_ptr<CMappedFile>> open;
    for (int i = 0; i < CMappingGuard::kMaxGuarded; ++i) {
        open.push_back(std::make_unique<CMappedFile>());
        if (!open.back()->Open(strPath, nullptr)) {
            open.pop_back();
            break;
        }
    }
    CMappedFile refused;
    QString strError;
    EXPECT_FALSE(refused.Open(strOther, &strError));
    EXPECT_TRUE(strError.contains(QStringLiteral("too many files"))) << strError.toStdString();
    open.clear();

    CMappedFile first;
    CMappedFile second;
    ASSERT_TRUE(first.Open(strPath, nullptr));
    ASSERT_TRUE(second.Open(strOther, nullptr));
    ASSERT_TRUE(CutFile(strOther, 0));
    EXPECT_EQ(ReadAt(second, 10), 0);
    EXPECT_TRUE(second.IsDamaged());
    EXPECT_FALSE(first.IsDamaged());
    EXPECT_EQ(ReadAt(first, 10), std::uint8_t(Pattern(11).back()));
}

// A bus error outside every guarded mapping goes on to the handler that was
// there before: by default (or under the address checker) the process ends.
TEST_F(CMappedFileTest, ABusErrorElsewhereStillEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString strGuarded = WriteFile(2 * kPage);
    const QString strPlain = m_folder.filePath(QStringLiteral("plain.bin"));
    ASSERT_TRUE(QFile::copy(strGuarded, strPlain));
    CMappedFile guarded;
    ASSERT_TRUE(guarded.Open(strGuarded, nullptr));

    // A mapping of its own, not guarded, read past the end it was cut to.
    const auto readUnguarded = [&] {
        const int fd = ::open(QFile::encodeName(strPlain).constData(), O_RDONLY);
        void* p = ::mmap(nullptr, std::size_t(2 * kPage), PROT_READ, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED || !CutFile(strPlain, 0))
            std::_Exit(0);
        static_cast<void>(*static_cast<const volatile std::uint8_t*>(p));
        std::_Exit(0);
    };
    EXPECT_DEATH(readUnguarded(), "");
    // One sent by another process names no address at all.
    EXPECT_DEATH(
        {
            ::raise(SIGBUS);
            std::_Exit(0);
        },
        "");
    EXPECT_FALSE(guarded.IsDamaged());
}
