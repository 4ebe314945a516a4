#pragma once
// Writes a running capture: a temporary file with the capture header, then
// every record with one write as it is taken, then the trailer. The finished
// file is moved to the user's chosen name, or discarded.
//
// A write that fails is never dropped quietly: the writer stops writing,
// keeps the first error, and Finish reports it.

#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>

class CCaptureWriter {
public:
    CCaptureWriter() = default;
    CCaptureWriter(const CCaptureWriter&) = delete;
    CCaptureWriter& operator=(const CCaptureWriter&) = delete;
    // An unfinished capture is discarded.
    ~CCaptureWriter();

    // Creates the temporary file ("PortDataScop" prefix in the temporary
    // folder, or in strFolder when given) and writes the header. False with
    // the reason, and no capture state set, when that cannot be done; false
    // too while a capture is already open (it is left as it is).
    bool Start(QString* pError, const QString& strFolder = QString());
    bool IsOpen() const { return m_file != nullptr; }
    QString TempPath() const { return m_strTempPath; }

    // One record (8-byte head + nDataLength data bytes, as received), one
    // write. False when not open or once a write has failed.
    bool WriteRecord(const std::uint8_t* record, int nDataLength);
    bool HasFailed() const { return !m_strError.isEmpty(); }
    QString ErrorText() const { return m_strError; }
    std::uint32_t TxCaptured() const { return m_dwTxCaptured; }
    std::uint32_t RxCaptured() const { return m_dwRxCaptured; }

    // Writes the trailer and closes the file, which stays at TempPath(). False
    // (with the first error) when any write failed; the file is kept then too.
    bool Finish(QString* pError);
    // Moves a finished capture to strTarget (replacing it). On failure the
    // temporary file stays where it is and the error says where.
    bool SaveAs(const QString& strTarget, QString* pError);
    // Closes if needed and deletes the temporary file.
    void Discard();

private:
    bool WriteAll(const char* p, qint64 n);

    std::unique_ptr<QFile> m_file;
    QString m_strTempPath;
    QString m_strError;
    std::uint32_t m_dwTxCaptured = 0;
    std::uint32_t m_dwRxCaptured = 0;
};
