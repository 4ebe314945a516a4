// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/capture_session.h"

#include "datascope/capture_dump.h"
#include "datascope/capture_format.h"
#include "datascope/capture_markers.h"
#include "datascope/capture_reader.h"
#include "datascope/capture_state_text.h"
#include "datascope/capture_writer.h"
#include "datascope/pcapng_export.h"
#include "platform/core/prompter.h"
#include "platform/core/recording_save.h"
#include "platform/core/stop_signals.h"
#include "settings/settings_keys.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <QSaveFile>

namespace {
// Carries a capture from start to saved file, then exports that file. Start opens the writer and a
// state timer, Record feeds the writer while m_bCapturing is set, and Stop clears the flag,
// finishes the writer and hands the recording over for saving. From then on m_strSavedPath names
// the file, and the pcapng and record exports read it back from disk. The notice and the dialogs
// can run nested event loops in which this object may be destroyed, so code that needs members
// after the notice or a file dialog checks a QPointer first.
constexpr char kPcapngFilter[] = "pcapng files(*.pcapng)|*.pcapng|All Files(*.*)|*.*|";
constexpr char kTextFilter[] = "Records, tab-separated(*.tsv)|*.tsv|Rows as shown(*.txt)|*.txt|All Files(*.*)|*.*|";
constexpr char kRowsFilter[] = "Rows as shown(*.txt)|*.txt|All Files(*.*)|*.*|";
const QString kEndsHere = QStringLiteral("\nThe capture ends at the last record written.");
} // namespace

CCaptureSession::CCaptureSession(CPrompter& prompter, const IStopState& stopState, std::function<void()> showNotice,
                                 QObject* pParent)
    : QObject(pParent),
      m_prompter(prompter),
      m_stopState(stopState),
      m_showNotice(std::move(showNotice)),
      m_pWriter(std::make_unique<CCaptureWriter>())
{
    // One tick a second matches the whole seconds in the state line; the timer only re-emits
    // StateChanged, so listeners fetch StateLine themselves.
    m_stateTimer.setInterval(1000);
    connect(&m_stateTimer, &QTimer::timeout, this, &CCaptureSession::StateChanged);
}

CCaptureSession::~CCaptureSession() = default;

QString CCaptureSession::TempPath() const
{
    return m_pWriter->TempPath();
}

bool CCaptureSession::Start()
{
    if (m_bCapturing)
        return true;
    QString strError;
    if (!m_pWriter->Start(&strError)) {
        m_prompter.MessageBox(QStringLiteral("The capture cannot be started.\n%1").arg(strError),
                              CPrompter::Icon::Error);
        return false;
    }
    // Each capture may report one write failure of its own, so the flag of the previous one is
    // cleared here.
    m_bFailureShown = false;
    // Set before the notice opens, so records that arrive during its event loop are already
    // written.
    m_bCapturing = true;
    m_strName.clear();
    m_firstRecordTime = QDateTime();
    m_clock.start();
    m_stateTimer.start();
    Q_EMIT StateChanged();
    // The notice's event loop may deliver a Stop or destroy this object, so both are checked
    // before the name is set. If Stop ran, it has already made the name it needed.
    QPointer<CCaptureSession> self(this);
    if (m_showNotice)
        m_showNotice();
    if (self && m_bCapturing)
        m_strName = ProposedCaptureName(QDateTime::currentDateTime());
    return true;
}

void CCaptureSession::Stop()
{
    if (!m_bCapturing)
        return;
    // A close during the one-second notice comes before the name was made.
    if (m_strName.isEmpty())
        m_strName = ProposedCaptureName(QDateTime::currentDateTime());
    RecordingSave save;
    save.strWhat = QStringLiteral("capture");
    save.request.strTitle = QStringLiteral("Save As");
    save.request.strDefaultExtension = QString::fromLatin1(kCaptureExtension);
    save.request.strInitialName = m_strName;
    save.request.strFilter = QString::fromLatin1(kCaptureFileFilter);
    // Cleared before anything that can open a dialog: records arriving meanwhile are ignored, a
    // second Stop returns at once, and StateLine is already empty when StateChanged goes out.
    m_bCapturing = false;
    m_stateTimer.stop();
    Q_EMIT StateChanged();
    QString strError;
    // A failure that ReportFailure has announced is not told twice, and no box opens once a stop
    // is requested. In either case the recording still goes on to be saved, with the records
    // written before the failure.
    if (!m_pWriter->Finish(&strError) && !m_bFailureShown && !m_stopState.IsStopRequested())
        m_prompter.MessageBox(strError + kEndsHere, CPrompter::Icon::Error);
    save.request.strInitialFolder = ReadSettingText(Setting::DefaultFilePath);
    // The window (and this session) may go while the dialogs are open.
    QPointer<CCaptureSession> self(this);
    // What is needed after the dialog is held in locals from here on, because the markers must
    // still be written when the session is gone by then.
    QString strSaved;
    const QDateTime firstRecordTime = m_firstRecordTime;
    CaptureMarkers markers = m_markers;
    CPrompter& prompter = m_prompter;
    const IStopState& stopState = m_stopState;
    if (SaveRecording(prompter, m_pWriter->TakeRecording(), save, &strSaved) != SaveResult::Saved)
        return;
    // The wall-clock time of the first record and the markers go beside the capture.
    markers.start = firstRecordTime.isValid() ? std::optional<QDateTime>(firstRecordTime) : std::nullopt;
    // A capture with neither a first record nor marks gets no markers file. A failure here leaves
    // the saved capture as it is, hence the wording of the message.
    if ((markers.start || !markers.marks.empty()) && !WriteCaptureMarkers(strSaved, markers, &strError)
        && !stopState.IsStopRequested())
        prompter.MessageBox(strError + QStringLiteral("\nThe capture itself was saved."), CPrompter::Icon::Error);
    // Only now do the exports and AddMarker refer to the new file; a save that did not succeed
    // leaves the earlier path in place.
    if (self) {
        m_strSavedPath = strSaved;
        m_markers.start = markers.start;
    }
}

void CCaptureSession::AddMarker(const ScopeMarker& marker)
{
    auto& marks = m_markers.marks;
    // Keeps marks ordered by position, which the search itself relies on. A marker at an equal
    // position goes after the existing ones: adding 7 to 3, 7, 9 puts it between the old 7 and 9.
    marks.insert(std::upper_bound(marks.begin(), marks.end(), marker.nPosition,
                                  [](int n, const ScopeMarker& m) { return n < m.nPosition; }),
                 marker);
    // During a capture m_strSavedPath may still name an earlier file, which must not receive these
    // markers; Stop writes them with the new capture.
    if (m_bCapturing || m_strSavedPath.isEmpty())
        return;
    QString strError;
    if (!WriteCaptureMarkers(m_strSavedPath, m_markers, &strError))
        m_prompter.MessageBox(strError, CPrompter::Icon::Error);
}

void CCaptureSession::Record(const std::uint8_t* record, int nDataLength)
{
    if (!m_bCapturing)
        return;
    // The writer refuses every record after a failed write, yet m_bCapturing stays set until Stop,
    // so this branch can run for many records.
    if (!m_pWriter->WriteRecord(record, nDataLength)) {
        ReportFailure();
        return;
    }
    // Taken after the first successful write only; a record that could not be written does not set
    // the start time.
    if (!m_firstRecordTime.isValid())
        m_firstRecordTime = QDateTime::currentDateTimeUtc();
}

// Told once, after the record's delivery: a message box here would run a
// nested event loop inside the device's receive path.
void CCaptureSession::ReportFailure()
{
    if (m_bFailureShown)
        return;
    m_bFailureShown = true;
    const QString strText = m_pWriter->ErrorText() + kEndsHere;
    // Passing this as the context drops the pending call if the session is destroyed before the
    // event loop reaches it.
    QTimer::singleShot(0, this, [this, strText] { m_prompter.MessageBox(strText, CPrompter::Icon::Error); });
}

QString CCaptureSession::StateLine() const
{
    if (!m_bCapturing)
        return {};
    // Elapsed milliseconds are cut to whole seconds, so 1999 gives 1.
    return CaptureStateText(std::uint64_t(m_pWriter->TxCaptured()) + m_pWriter->RxCaptured(),
                            m_pWriter->RecordsWritten(), m_clock.isValid() ? m_clock.elapsed() / 1000 : 0);
}

bool CCaptureSession::LoadForExport(CaptureContents& contents, QString& strNote)
{
    QString strError;
    if (!ReadCaptureFile(m_strSavedPath, contents, &strError)) {
        m_prompter.MessageBox(strError, CPrompter::Icon::Error);
        return false;
    }
    const QString strShown = QDir::toNativeSeparators(m_strSavedPath);
    // The trailer separates the two cases: damage in a file that has one is refused, while a file
    // without one counts as unfinished and its complete records are used.
    if (!contents.IsWellFormed() && contents.bHasTrailer) {
        m_prompter.MessageBox(
            QStringLiteral("%1 is damaged and is not exported.\n%2").arg(strShown, contents.strProblem),
            CPrompter::Icon::Error);
        return false;
    }
    if (!contents.IsWellFormed())
        strNote = QStringLiteral("%1 is an incomplete capture: %2\nIts %3 complete records were exported.")
                      .arg(strShown, contents.strProblem)
                      .arg(contents.nRecords);
    return true;
}

void CCaptureSession::ExportPcapng()
{
    if (m_strSavedPath.isEmpty())
        return;
    FileDialogRequest request;
    request.strTitle = QStringLiteral("Export Capture");
    request.strDefaultExtension = QStringLiteral("pcapng");
    request.strInitialName = QFileInfo(m_strSavedPath).completeBaseName() + QStringLiteral(".pcapng");
    request.strInitialFolder = ReadSettingText(Setting::DefaultFilePath);
    request.strFilter = QString::fromLatin1(kPcapngFilter);
    QPointer<CCaptureSession> self(this);
    const std::optional<QString> target = m_prompter.GetSaveFileName(request);
    if (!target || !self)
        return;
    CaptureContents contents;
    QString strNote;
    if (!LoadForExport(contents, strNote))
        return;
    QString strError;
    // The start time comes from the markers file beside the capture, not from m_markers.
    if (!WritePcapngFile(contents, *target, &strError, ReadCaptureMarkers(m_strSavedPath).start)) {
        // Names the file at fault: the capture if it shrank while being read, otherwise the export
        // target.
        const QString strFailed = contents.IsCutShortSinceRead() ? m_strSavedPath : *target;
        m_prompter.MessageBox(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(strFailed), strError),
                              CPrompter::Icon::Error);
        return;
    }
    if (!strNote.isEmpty())
        m_prompter.MessageBox(strNote);
}

void CCaptureSession::ExportText(const std::function<QByteArray()>& rowsAsShown)
{
    const bool bRecords = !m_strSavedPath.isEmpty();
    FileDialogRequest request;
    request.strTitle = QStringLiteral("Export as Text");
    request.strDefaultExtension = bRecords ? QStringLiteral("tsv") : QStringLiteral("txt");
    // Only the last suffix is replaced, so a capture saved as a.b.cap is proposed as a.b.tsv.
    request.strInitialName = (bRecords ? QFileInfo(m_strSavedPath).completeBaseName() : QStringLiteral("datascope"))
                             + QLatin1Char('.') + request.strDefaultExtension;
    request.strInitialFolder = ReadSettingText(Setting::DefaultFilePath);
    request.strFilter = QString::fromLatin1(bRecords ? kTextFilter : kRowsFilter);
    QPointer<CCaptureSession> self(this);
    const std::optional<QString> target = m_prompter.GetSaveFileName(request);
    if (!target || !self)
        return;
    // QSaveFile replaces the target only on commit, so each early return below leaves an existing
    // file untouched.
    QSaveFile file(*target);
    QString strNote;
    bool bWritten = file.open(QIODevice::WriteOnly);
    // The name the user typed decides the format, not the chosen filter; .TSV counts too.
    if (bWritten && bRecords && target->endsWith(QLatin1String(".tsv"), Qt::CaseInsensitive)) {
        CaptureContents contents;
        if (!LoadForExport(contents, strNote))
            return;
        ForEachCaptureRecord(contents, [&](const CaptureRecord& record) {
            // The walk cannot be stopped from here, so after a failed write the remaining records
            // are passed over.
            bWritten = bWritten && file.write(CaptureDumpLine(record)) >= 0;
        });
        // Asked after the walk, because the file can shrink at any point during it and the lines
        // already made may then hold zeros.
        if (contents.IsCutShortSinceRead()) {
            file.cancelWriting();
            m_prompter.MessageBox(
                QStringLiteral("%1 is not exported.\n%2")
                    .arg(QDir::toNativeSeparators(m_strSavedPath), QString::fromLatin1(kCutShortWhileReadText)),
                CPrompter::Icon::Error);
            return;
        }
    } else if (bWritten) {
        bWritten = file.write(rowsAsShown()) >= 0;
    }
    // After a failed open or write, commit is not tried and the error text is still that of the
    // failure.
    if (!bWritten || !file.commit()) {
        m_prompter.MessageBox(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(*target), file.errorString()),
            CPrompter::Icon::Error);
        return;
    }
    if (!strNote.isEmpty())
        m_prompter.MessageBox(strNote);
}
