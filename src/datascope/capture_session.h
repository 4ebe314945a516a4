// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A DataScope's capture: Cap Start and Cap Stop, the running capture's
// writer and its state line, saving the finished capture, and the export of
// the saved capture as pcapng. Free of widgets: the window shows what it
// says and hands it the one-second notice to show.

#include "datascope/capture_markers.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class CCaptureWriter;
class CPrompter;
struct CaptureContents;
class IStopState;

class CCaptureSession : public QObject {
    Q_OBJECT
public:
    // showNotice runs the modal "Capturing..." notice (a nested event loop).
    CCaptureSession(CPrompter& prompter, const IStopState& stopState, std::function<void()> showNotice,
                    QObject* pParent = nullptr);
    ~CCaptureSession() override;

    // Cap Start: a running capture is left as it is. False (the user told)
    // when the temporary file cannot be made.
    bool Start();
    // Cap Stop: the trailer, then the Save As dialog; a saved capture gets
    // its markers file with the wall-clock time of its first record.
    // Nothing while not capturing.
    void Stop();
    // Every record the window takes: written while capturing.
    void Record(const std::uint8_t* record, int nDataLength);

    bool IsCapturing() const { return m_bCapturing; }
    // The name Save As proposes; set when the notice closes.
    QString Name() const { return m_strName; }
    QString TempPath() const;
    const CCaptureWriter& Writer() const { return *m_pWriter; }
    // "● ..." while capturing, empty otherwise.
    QString StateLine() const;

    // The markers of this window's capture; kept beside the capture file at
    // once when the window shows a saved capture, else when the capture is saved.
    const CaptureMarkers& Markers() const { return m_markers; }
    void SetMarkers(CaptureMarkers markers) { m_markers = std::move(markers); }
    void AddMarker(const ScopeMarker& marker);

    // The capture file the window shows or last saved; empty when none.
    QString SavedPath() const { return m_strSavedPath; }
    void SetSavedPath(const QString& strPath) { m_strSavedPath = strPath; }
    // Asks where and writes SavedPath() as pcapng. An unfinished capture (no
    // trailer) gives its complete records and says so; other damage is refused.
    void ExportPcapng();
    // File > Export as Text: the saved capture's records as the capture tool
    // dumps them (a ".tsv" file), or rowsAsShown() (any other name); rows
    // only while no capture file is known.
    void ExportText(const std::function<QByteArray()>& rowsAsShown);

Q_SIGNALS:
    // Capturing began or ended, or its state line changed.
    void StateChanged();

private:
    void ReportFailure();
    // The saved capture for an export: false (the user told) when it cannot
    // be read or is damaged; an unfinished one passes with a note in strNote.
    bool LoadForExport(CaptureContents& contents, QString& strNote);

    CPrompter& m_prompter;
    const IStopState& m_stopState;
    std::function<void()> m_showNotice;
    std::unique_ptr<CCaptureWriter> m_pWriter;
    bool m_bCapturing = false;
    bool m_bFailureShown = false;
    QString m_strName;
    QString m_strSavedPath;
    QElapsedTimer m_clock;
    QDateTime m_firstRecordTime; // UTC; invalid until a record was written
    CaptureMarkers m_markers;
    QTimer m_stateTimer;
};
