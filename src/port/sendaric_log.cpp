// SPDX-License-Identifier: GPL-3.0-or-later
// The demon log of the port window: a temporary file from Logging Start on,
// moved to the user's chosen name or discarded when logging stops.

#include "platform/ui/capture_dlg.h"
#include "devlink/device_text.h"
#include "platform/core/prompter.h"
#include "platform/core/recording_save.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/mdi_frame.h"
#include "port/demon_log_format.h"
#include "port/demon_log_name.h"
#include "port/sendaric.h"
#include "settings/settings_keys.h"

#include <QDir>
#include <QTimer>
#include <utility>

namespace {
constexpr const char* kLogFilter = "Tavimoor Demon Log files(*.log)|*.log|All Files(*.*)|*.*|";

QString NativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}
} // namespace

void CSendaric::LoggingStart()
{
    const DeviceInfo* pInfo = BoundDevice();
    if (m_bLogging || !pInfo)
        return;
    const QByteArray name = FieldBytes(pInfo->name, kNameWidth);
    const QDateTime start = Now();
    QString strError;
    if (!m_log.Start(QStringLiteral("PortLogFile"), &strError)) {
        RunPrompt([&] { Prompter().MessageBox(QStringLiteral("The demon log cannot be started.\n") + strError); });
        return;
    }
    m_bLogging = true;
    m_bStartingLog = true;
    if (WriteLog(DemonLogHeader(start)))
        WriteLogConfig();
    m_bStartingLog = false;
    if (!m_bLogging) {
        // Nothing worth keeping was written: the file goes and logging never began.
        const QString strMessage = QStringLiteral("The demon log cannot be started.\n") + m_log.ErrorText();
        m_log.Discard();
        RunPrompt([&] { Prompter().MessageBox(strMessage); });
        return;
    }
    // Made before the notice, so a close while the notice shows already
    // suggests the name.
    m_baLogName = ::SuggestedLogName(name, Now());
    CMdiFrame* pMainFrame = GetParentFrame() ? GetParentFrame()->GetMainFrame() : nullptr;
    CCaptureDlg notice(m_options.nLogNoticeMs, pMainFrame ? static_cast<QWidget*>(pMainFrame) : window());
    notice.m_strText = QStringLiteral("Log Start...");
    RunPrompt([&] { notice.exec(); });
}

void CSendaric::WriteLogConfig()
{
    const DeviceInfo* pInfo = BoundDevice();
    if (!m_bLogging || !pInfo)
        return;
    if (!WriteLog(LogSystemPart(*pInfo)))
        return;
    for (int i = 0; i < m_ports.PortCount(); ++i) {
        if (!WriteLog(LogPortLine(i, m_ports.ImageOfRow(i), m_ports.SettingsOfRow(i))))
            return;
    }
    WriteLog(LogConfigClosing());
}

void CSendaric::WriteLogEvent(int nRow, std::uint8_t demonStatus)
{
    WriteLog(LogEventLine(Now(), nRow, m_ports.SettingsOfRow(nRow).protocol, demonStatus));
}

void CSendaric::AppendLogText(const QByteArray& text)
{
    WriteLog(text);
}

bool CSendaric::WriteLog(const QByteArray& text)
{
    if (!m_bLogging)
        return false;
    // Each piece goes to the system at once; the window keeps nothing back.
    if (m_log.Write(text))
        return true;
    StopAfterWriteFailure();
    return false;
}

void CSendaric::StopAfterWriteFailure()
{
    m_bLogging = false;
    m_log.Finish(nullptr);
    if (m_bStartingLog)
        return;
    // Device traffic brings most writes: the message waits until that
    // handling is over. What was written stays in the temporary file.
    const QString strMessage =
        QStringLiteral("Writing the demon log failed: %1\nLogging has stopped. What was written is kept in %2")
            .arg(m_log.ErrorReason(), NativePath(m_log.TempPath()));
    // Let go: the file stays for the user, and is offered at the next start.
    m_log = CRecorder();
    m_baLogName.clear();
    QTimer::singleShot(0, this, [this, strMessage] { RunPrompt([&] { Prompter().MessageBox(strMessage); }); });
}

void CSendaric::SaveLog()
{
    if (!m_bLogging)
        return;
    RecordingSave save;
    save.strWhat = QStringLiteral("demon log");
    save.request.strTitle = QStringLiteral("Save As");
    save.request.strDefaultExtension = QStringLiteral("log");
    save.request.strInitialName = DisplayText(m_baLogName);
    save.request.strFilter = QString::fromLatin1(kLogFilter);
    m_bLogging = false;
    QString strError;
    if (!m_log.Finish(&strError) && !m_options.pStop->IsStopRequested())
        RunPrompt(
            [&] { Prompter().MessageBox(strError + QStringLiteral("\nThe log ends at the last line written.")); });
    save.request.strInitialFolder = ReadSettingText(Setting::DefaultFilePath);
    // The dialog shows the name decoded; the saved file keeps its bytes.
    save.exactName = std::exchange(m_baLogName, QByteArray());
    RunPrompt([&] { SaveRecording(Prompter(), std::move(m_log), save); });
}
