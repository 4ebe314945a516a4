#include "datascope/capture_writer.h"

#include "datascope/capture_format.h"
#include "devlink/wire.h"
#include "platform/core/file_move.h"
#include "platform/core/temp_file.h"

#include <QDir>

CCaptureWriter::~CCaptureWriter()
{
    if (m_file)
        Discard();
}

bool CCaptureWriter::Start(QString* pError, const QString& strFolder)
{
    if (m_file) {
        if (pError)
            *pError = QStringLiteral("A capture is already running.");
        return false;
    }
    const QString strPrefix = QString::fromLatin1(kCaptureTempPrefix);
    std::unique_ptr<QFile> file =
        strFolder.isEmpty() ? CreateTempFile(strPrefix, pError) : CreateTempFileIn(strFolder, strPrefix, pError);
    if (!file)
        return false;
    if (file->write(kCaptureHeader, kCaptureHeaderSize) != kCaptureHeaderSize || !file->flush()) {
        if (pError)
            *pError = QStringLiteral("Cannot write %1: %2")
                          .arg(QDir::toNativeSeparators(file->fileName()), file->errorString());
        file->close();
        file->remove();
        return false;
    }
    m_strTempPath = file->fileName();
    m_file = std::move(file);
    m_strError.clear();
    m_dwTxCaptured = 0;
    m_dwRxCaptured = 0;
    return true;
}

// One write, flushed at once, so each record reaches the file as it is taken.
bool CCaptureWriter::WriteAll(const char* p, qint64 n)
{
    if (!m_file || HasFailed())
        return false;
    const bool bTaken = m_file->write(p, n) == n;
    if (!bTaken || !m_file->flush()) {
        // A flush cut short by a full disk carries no reason; the system
        // gives it when the rest is tried once more.
        if (bTaken && m_file->flush())
            return true;
        m_strError = QStringLiteral("Cannot write %1: %2")
                         .arg(QDir::toNativeSeparators(m_strTempPath), m_file->errorString());
        return false;
    }
    return true;
}

bool CCaptureWriter::WriteRecord(const std::uint8_t* record, int nDataLength)
{
    if (!record || nDataLength < 0)
        return false;
    if (!WriteAll(reinterpret_cast<const char*>(record), kScopeHeadSize + qint64(nDataLength)))
        return false;
    (record[0] != 0 ? m_dwTxCaptured : m_dwRxCaptured) += std::uint32_t(nDataLength);
    return true;
}

bool CCaptureWriter::Finish(QString* pError)
{
    if (!m_file) {
        if (pError)
            *pError = QStringLiteral("No capture is running.");
        return false;
    }
    std::uint8_t trailer[kCaptureTrailerSize];
    WriteLE32(trailer, m_dwTxCaptured > m_dwRxCaptured ? m_dwTxCaptured : m_dwRxCaptured);
    WriteAll(reinterpret_cast<const char*>(trailer), kCaptureTrailerSize);
    m_file->close();
    if (!HasFailed() && m_file->error() != QFileDevice::NoError)
        m_strError = QStringLiteral("Cannot write %1: %2")
                         .arg(QDir::toNativeSeparators(m_strTempPath), m_file->errorString());
    m_file.reset();
    if (HasFailed()) {
        if (pError)
            *pError = m_strError;
        return false;
    }
    return true;
}

bool CCaptureWriter::SaveAs(const QString& strTarget, QString* pError)
{
    if (m_file || m_strTempPath.isEmpty()) {
        if (pError)
            *pError = QStringLiteral("No finished capture to save.");
        return false;
    }
    QString strMoveError;
    if (!MoveFileReplacing(m_strTempPath, strTarget, &strMoveError)) {
        if (pError)
            *pError = strMoveError + QStringLiteral("\nThe capture is kept in %1.")
                                         .arg(QDir::toNativeSeparators(m_strTempPath));
        return false;
    }
    m_strTempPath.clear();
    return true;
}

void CCaptureWriter::Discard()
{
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    if (!m_strTempPath.isEmpty())
        QFile::remove(m_strTempPath);
    m_strTempPath.clear();
}
