// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/mapped_file.h"

#include "platform/core/regular_file.h"

#include <QDir>

#include <algorithm>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Maps a whole regular file for reading and keeps the mapping under a guard in case the file is
// cut short. Open goes through opening, mapping and guarding, and a failure in the last two undoes
// what came before, leaving no data and a size of 0. The guard is released before the unmapping,
// so that it never covers addresses that may by then belong to something else.
CMappedFile::~CMappedFile()
{
    m_guard.Release();
    if (m_pData)
        m_file.unmap(m_pData);
}

bool CMappedFile::Open(const QString& strPath, QString* pError)
{
    if (!OpenRegularFileForReading(m_file, strPath, pError))
        return false;
    m_nSize = m_file.size();
    m_pData = m_nSize > 0 ? m_file.map(0, m_nSize) : nullptr;
    if (!m_pData) {
        if (pError)
            *pError = m_nSize > 0 ? QStringLiteral("Cannot read %1: %2")
                                        .arg(QDir::toNativeSeparators(strPath), m_file.errorString())
                                  : QStringLiteral("%1 is empty.").arg(QDir::toNativeSeparators(strPath));
        m_file.close();
        m_nSize = 0;
        return false;
    }
    if (!m_guard.Guard(m_pData, std::size_t(m_nSize))) {
        if (pError)
            *pError = QStringLiteral("Cannot read %1: too many files are open for reading at once.")
                          .arg(QDir::toNativeSeparators(strPath));
        m_file.unmap(m_pData);
        m_pData = nullptr;
        m_file.close();
        m_nSize = 0;
        return false;
    }
    return true;
}

qint64 CMappedFile::IntactSize() const
{
    // The guard knows only of pages that were touched, so the file's present size is asked for as
    // well and the smaller value wins.
    qint64 nIntact = IsDamaged() ? std::min(m_nSize, qint64(m_guard.FirstDamagedOffset())) : m_nSize;
    // The page that holds a new end reads as zeros after it without a fault.
    struct stat st;
    if (::fstat(m_file.handle(), &st) == 0)
        nIntact = std::min(nIntact, qint64(st.st_size));
    else
        nIntact = 0;
    return nIntact;
}

void CMappedFile::Release(qint64 nOffset, qint64 nLength) const
{
    static const qint64 nPage = qint64(::sysconf(_SC_PAGESIZE));
    if (!m_pData || nPage <= 0)
        return;
    const qint64 nEnd = std::min(m_nSize, nOffset + nLength);
    // The start is rounded up and the end down, so bytes outside the span keep their pages. With
    // 4096-byte pages, offset 100 and length 10000 give 4096 to 8192, one page.
    const qint64 nFirst = (std::max<qint64>(0, nOffset) + nPage - 1) / nPage * nPage;
    const qint64 nLast = nEnd / nPage * nPage;
    if (nLast > nFirst)
        ::madvise(m_pData + nFirst, std::size_t(nLast - nFirst), MADV_DONTNEED);
}
