// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a running capture through the recorder: the capture header, then
// every record with one write as it is taken, then the trailer. The finished
// recording is saved or discarded like any other (platform/core/recorder.h).
//
// A write that fails is never dropped quietly: the writer stops writing,
// keeps the first error, and Finish reports it.

#include "platform/core/recorder.h"

#include <QString>
#include <cstdint>

class CCaptureWriter {
public:
    CCaptureWriter() = default;
    CCaptureWriter(const CCaptureWriter&) = delete;
    CCaptureWriter& operator=(const CCaptureWriter&) = delete;
    // A capture still open gets its trailer; its file is kept.
    ~CCaptureWriter();

    // Creates the temporary file ("PortDataScop" prefix in the temporary
    // folder, or in strFolder when given) and writes the header. False with
    // the reason, and no capture state set, when that cannot be done; false
    // too while a capture is held (it is left as it is).
    bool Start(QString* pError, const QString& strFolder = QString());
    bool IsOpen() const { return m_recorder.IsOpen(); }
    QString TempPath() const { return m_recorder.TempPath(); }

    // One record (8-byte head + nDataLength data bytes, as received), one
    // write. False when not open or once a write has failed.
    bool WriteRecord(const std::uint8_t* record, int nDataLength);
    bool HasFailed() const { return m_recorder.HasFailed(); }
    QString ErrorText() const { return m_recorder.ErrorText(); }
    std::uint64_t TxCaptured() const { return m_nTxCaptured; }
    std::uint64_t RxCaptured() const { return m_nRxCaptured; }
    // What the running capture holds so far.
    qint64 RecordsWritten() const { return m_nRecords; }
    qint64 BytesWritten() const { return m_recorder.BytesWritten(); }
    QDateTime StartTime() const { return m_recorder.StartTime(); }

    // Writes the trailer and puts the file on the disk; it stays at
    // TempPath(). False (with the first error) when any write failed; the
    // file is kept then too.
    bool Finish(QString* pError);
    // Moves a finished capture to strTarget (replacing it). On failure the
    // temporary file stays where it is and the error says where.
    bool SaveAs(const QString& strTarget, QString* pError) { return m_recorder.SaveAs(strTarget, pError); }
    // Closes if needed and deletes the temporary file.
    void Discard() { m_recorder.Discard(); }
    // Hands the finished capture over for saving.
    CRecorder TakeRecording() { return std::move(m_recorder); }

private:
    CRecorder m_recorder;
    std::uint64_t m_nTxCaptured = 0;
    std::uint64_t m_nRxCaptured = 0;
    qint64 m_nRecords = 0;
};

// Ends a capture that an earlier run left without its trailer (the console
// was killed while it ran): a record cut short is dropped, and the trailer of
// the complete records is appended, so the file opens as any capture. A file
// that has its trailer is left alone. False with the reason when the file is
// no capture or cannot be written.
bool CompleteLeftoverCapture(const QString& strPath, QString* pError);
