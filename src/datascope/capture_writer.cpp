// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/capture_writer.h"

#include "datascope/capture_format.h"
#include "datascope/capture_reader.h"
#include "devlink/wire.h"

#include "platform/core/posix_file.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Writes header, records and trailer through m_recorder and counts Tx and Rx data bytes on the
// way, since the trailer is computed from those totals. Start comes first, then WriteRecord, then
// Finish; a writer destroyed while open runs Finish itself, with nobody to receive the error.
// CompleteLeftoverCapture does the last step for a file on disk, taking the totals from the
// reader.
CCaptureWriter::~CCaptureWriter()
{
    if (m_recorder.IsOpen())
        Finish(nullptr);
}

bool CCaptureWriter::Start(QString* pError, const QString& strFolder)
{
    if (m_recorder.HoldsFile()) {
        if (pError)
            *pError = QStringLiteral("A capture is already running.");
        return false;
    }
    if (!m_recorder.Start(QString::fromLatin1(kCaptureTempPrefix), pError, strFolder))
        return false;
    if (!m_recorder.Write(kCaptureHeader, kCaptureHeaderSize)) {
        // The error text is fetched before Discard gives up the recording.
        if (pError)
            *pError = m_recorder.ErrorText();
        m_recorder.Discard();
        return false;
    }
    m_nTxCaptured = 0;
    m_nRxCaptured = 0;
    m_nRecords = 0;
    return true;
}

bool CCaptureWriter::WriteRecord(const std::uint8_t* record, int nDataLength)
{
    if (!record || nDataLength < 0)
        return false;
    // The totals below move only after a successful write, so a failed record never counts towards
    // the trailer.
    if (!m_recorder.Write(reinterpret_cast<const char*>(record), kScopeHeadSize + qint64(nDataLength)))
        return false;
    (record[kScopeDirectionAt] != 0 ? m_nTxCaptured : m_nRxCaptured) += std::uint64_t(nDataLength);
    ++m_nRecords;
    return true;
}

bool CCaptureWriter::Finish(QString* pError)
{
    if (!m_recorder.IsOpen()) {
        if (pError)
            *pError = QStringLiteral("No capture is running.");
        return false;
    }
    std::uint8_t trailer[kCaptureTrailerSize];
    WriteLE32(trailer, CaptureTrailerValue(m_nTxCaptured, m_nRxCaptured));
    // The result can be ignored because the recorder keeps its first error and Finish reports it.
    m_recorder.Write(reinterpret_cast<const char*>(trailer), kCaptureTrailerSize);
    return m_recorder.Finish(pError);
}

bool CompleteLeftoverCapture(const QString& strPath, QString* pError)
{
    CaptureContents contents;
    if (!ReadCaptureFile(strPath, contents, pError))
        return false;
    if (contents.bHasTrailer)
        return true;
    std::uint8_t trailer[kCaptureTrailerSize];
    WriteLE32(trailer, contents.ExpectedTrailer());
    // Complete only once the trailer is on the disk: the file is saved under
    // the user's name next and its temporary copy is gone then.
    CFileDescriptor file(OpenRetrying(QFile::encodeName(strPath), O_WRONLY | O_NOCTTY | O_NOFOLLOW));
    // The order matters, and the chain stops at the first failure. With records ending at 1000 in
    // a file of 1005 bytes, the 5 stray bytes are cut off, and the seek is needed because a newly
    // opened descriptor stands at 0, where the trailer would overwrite the header.
    const bool bDone = file.IsOpen() && ::ftruncate(file.Get(), contents.nRecordsEnd) == 0
                       && ::lseek(file.Get(), contents.nRecordsEnd, SEEK_SET) == contents.nRecordsEnd
                       && WriteAll(file.Get(), reinterpret_cast<const char*>(trailer), kCaptureTrailerSize)
                       && ::fsync(file.Get()) == 0 && file.Close();
    if (!bDone) {
        if (pError)
            *pError = QStringLiteral("Cannot complete %1: %2")
                          .arg(QDir::toNativeSeparators(strPath), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}
