// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running recording, a capture or a demon log: a private temporary file
// written piece by piece (each piece handed to the system at once), then
// finished (put on the disk), and saved by the replacing move or discarded.
//
// Nothing written is dropped quietly: the first failed write stops the
// recording and keeps its error with the system's reason. A recording that
// is neither saved nor discarded keeps its file, and holds a lock on it while
// this process runs, so a later start can tell its own leftovers from the
// files of a running copy.

#include <QDateTime>
#include <QFile>
#include <QString>
#include <memory>

class CRecorder {
public:
    CRecorder() = default;
    CRecorder(CRecorder&& other) noexcept;
    CRecorder& operator=(CRecorder&& other) noexcept;
    CRecorder(const CRecorder&) = delete;
    CRecorder& operator=(const CRecorder&) = delete;
    // Closes the file and keeps it.
    ~CRecorder();

    // A new temporary file named strPrefix... in the temporary folder (or in
    // strFolder when given). False with the reason when it cannot be made, or
    // while a recording is held (which stays as it is).
    bool Start(const QString& strPrefix, QString* pError, const QString& strFolder = QString());
    // Open for writing (started and not finished).
    bool IsOpen() const { return m_pFile != nullptr; }
    // Started and neither saved nor discarded.
    bool HoldsFile() const { return !m_strTempPath.isEmpty(); }
    QString TempPath() const { return m_strTempPath; }
    QDateTime StartTime() const { return m_started; }
    qint64 BytesWritten() const { return m_nBytes; }

    // One piece, one write. False when not open or once a write has failed.
    bool Write(const char* p, qint64 n);
    bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
    bool HasFailed() const { return !m_strError.isEmpty(); }
    QString ErrorText() const { return m_strError; }
    // The system's reason alone.
    QString ErrorReason() const { return m_strReason; }

    // Puts what was written on the disk and closes the file, which stays at
    // TempPath(). False with the first error when any write failed.
    bool Finish(QString* pError);
    // Moves a finished recording to strTarget, replacing it. On failure the
    // temporary file stays, and the error names the reason and the file.
    bool SaveAs(const QString& strTarget, QString* pError);
    // The same with the target as the file system's bytes.
    bool SaveAs(const QByteArray& target, QString* pError);
    // Closes if needed and deletes the temporary file.
    void Discard();
    // Takes over a file kept by an earlier run (finished, not open).
    static CRecorder Adopt(const QString& strPath);

private:
    void Release();
    void Fail(const QString& strReason);

    std::unique_ptr<QFile> m_pFile;
    QString m_strTempPath;
    QString m_strError;
    QString m_strReason;
    QDateTime m_started;
    qint64 m_nBytes = 0;
    int m_nLockFd = -1;
};
