// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A regular file mapped read-only into memory, so a large file is read
// without a copy: its pages come from the system's file cache, and pages
// already read can be given back to it while the file is walked. A file cut
// short by another program while it is mapped reads as zeros past its new
// end instead of ending the process; IsDamaged then says so.

#include "platform/core/mapping_guard.h"

#include <QFile>
#include <QString>

class CMappedFile {
public:
    CMappedFile() = default;
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;
    ~CMappedFile();

    // Maps the whole file as it is now. A file that is not regular (a FIFO,
    // a device) is refused, as is an empty one. False with the reason.
    bool Open(const QString& strPath, QString* pError);
    const uchar* Data() const { return m_pData; }
    qint64 Size() const { return m_nSize; }
    // The whole pages inside nOffset .. nOffset + nLength - 1 leave this
    // process's memory; reading them again fetches them from the file.
    void Release(qint64 nOffset, qint64 nLength) const;
    // Some of the mapping was found without file behind it: the file was cut
    // short since it was mapped, and what was read past its end is zeros.
    bool IsDamaged() const { return m_guard.IsDamaged(); }
    // The bytes from the start that still hold the file's contents: Size()
    // unless the file is shorter now (asks the system for its size).
    qint64 IntactSize() const;

private:
    QFile m_file;
    CMappingGuard m_guard;
    uchar* m_pData = nullptr;
    qint64 m_nSize = 0;
};
