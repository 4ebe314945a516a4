// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/capture_writer.h"

#include "datascope/capture_format.h"
#include "datascope/capture_reader.h"
#include "devlink/wire.h"

#include <QDir>
#include <QFile>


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
        if (pError)
            *pError = m_recorder.ErrorText();
        m_recorder.Discard();
        return false;
    }
    m_dwTxCaptured = 0;
    m_dwRxCaptured = 0;
    m_nRecords = 0;
    return true;
}

bool CCaptureWriter::WriteRecord(const std::uint8_t* record, int nDataLength)
{
    if (!record || nDataLength < 0)
        return false;
    if (!m_recorder.Write(reinterpret_cast<const char*>(record), kScopeHeadSize + qint64(nDataLength)))
        return false;
    (record[0] != 0 ? m_dwTxCaptured : m_dwRxCaptured) += std::uint32_t(nDataLength);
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
    WriteLE32(trailer, m_dwTxCaptured > m_dwRxCaptured ? m_dwTxCaptured : m_dwRxCaptured);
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
    QFile file(strPath);
    std::uint8_t trailer[kCaptureTrailerSize];
    const std::uint64_t nTotal = contents.ExpectedTrailer();
    WriteLE32(trailer, nTotal > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(nTotal));
    if (!file.open(QIODevice::ReadWrite) || !file.resize(contents.nRecordsEnd) || !file.seek(contents.nRecordsEnd) ||
        file.write(reinterpret_cast<const char*>(trailer), kCaptureTrailerSize) != kCaptureTrailerSize ||
        !file.flush()) {
        if (pError)
            *pError = QStringLiteral("Cannot complete %1: %2").arg(QDir::toNativeSeparators(strPath), file.errorString());
        return false;
    }
    return true;
}
