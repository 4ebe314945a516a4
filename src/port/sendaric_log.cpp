// The demon log of the port window: a temporary file from Logging Start on,
// moved to the user's chosen name or discarded when logging stops.

#include "datascope/capture_dlg.h"
#include "devlink/device_link.h"
#include "devlink/device_text.h"
#include "platform/core/file_move.h"
#include "platform/core/prompter.h"
#include "platform/core/temp_file.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/mdi_frame.h"
#include "port/demon_log_format.h"
#include "port/demon_log_name.h"
#include "port/sendaric.h"
#include "shell/settings_keys.h"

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
    const CDeviceSocket* pSlot = BoundSlot();
    if (m_bLogging || !pSlot)
        return;
    m_szTempPath.clear();
    const QDateTime start = Now();
    QString strError;
    m_file = CreateTempFile(QStringLiteral("PortLogFile"), &strError);
    if (!m_file) {
        RunPrompt([&] { Prompter().MessageBox(QStringLiteral("The demon log cannot be started.\n") + strError); });
        return;
    }
    m_szTempPath = m_file->fileName();
    m_bLogging = true;
    m_bStartingLog = true;
    if (WriteLog(DemonLogHeader(start)))
        WriteLogConfig();
    m_bStartingLog = false;
    if (!m_bLogging) {
        // Nothing worth keeping was written: the file goes and logging never began.
        QFile::remove(m_szTempPath);
        const QString strMessage = QStringLiteral("The demon log cannot be started.\nCannot write %1: %2")
                                       .arg(NativePath(m_szTempPath), m_strLogError);
        m_szTempPath.clear();
        RunPrompt([&] { Prompter().MessageBox(strMessage); });
        return;
    }
    // Made before the notice, so a close while the notice shows already
    // suggests the name.
    m_szLogName = ::SuggestedLogName(FieldBytes(pSlot->m_info.name, kNameWidth), Now());
    CMdiFrame* pMainFrame = GetParentFrame() ? GetParentFrame()->GetMainFrame() : nullptr;
    CCaptureDlg notice(m_options.nLogNoticeMs, pMainFrame ? static_cast<QWidget*>(pMainFrame) : window());
    notice.m_strText = QStringLiteral("Log Start...");
    RunPrompt([&] { notice.exec(); });
}

void CSendaric::WriteLogConfig()
{
    const CDeviceSocket* pSlot = BoundSlot();
    if (!m_bLogging || !pSlot)
        return;
    if (!WriteLog(LogSystemPart(pSlot->m_info)))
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
    if (!m_bLogging || !m_file)
        return false;
    // Each piece goes to the system at once; the window keeps nothing back.
    const bool bTaken = m_file->write(text) == text.size();
    // A flush cut short by a full disk carries no reason; the system gives
    // it when the rest is tried once more.
    if (bTaken && (m_file->flush() || m_file->flush()))
        return true;
    StopAfterWriteFailure(m_file->errorString());
    return false;
}

void CSendaric::StopAfterWriteFailure(const QString& strReason)
{
    m_strLogError = strReason;
    m_bLogging = false;
    m_file->close();
    m_file.reset();
    if (m_bStartingLog)
        return;
    // Device traffic brings most writes: the message waits until that
    // handling is over. What was written stays in the temporary file.
    const QString strMessage =
        QStringLiteral("Writing the demon log failed: %1\nLogging has stopped. What was written is kept in %2")
            .arg(strReason, NativePath(m_szTempPath));
    m_szTempPath.clear();
    m_szLogName.clear();
    QTimer::singleShot(0, this, [this, strMessage] { RunPrompt([&] { Prompter().MessageBox(strMessage); }); });
}

void CSendaric::SaveLog()
{
    if (!m_bLogging)
        return;
    FileDialogRequest request;
    request.strTitle = QStringLiteral("Save As");
    request.strDefaultExtension = QStringLiteral("log");
    request.strInitialName = DisplayText(m_szLogName);
    request.strFilter = QString::fromLatin1(kLogFilter);
    m_bLogging = false;
    m_file->close();
    m_file.reset();
    request.strInitialFolder = ReadSettingText(Setting::DefaultFilePath);
    const QString strTempPath = std::exchange(m_szTempPath, QString());
    m_szLogName.clear();
    RunPrompt([&] {
        const std::optional<QString> target = Prompter().GetSaveFileName(request);
        if (!target) {
            QFile::remove(strTempPath);
            return;
        }
        QString strError;
        if (!MoveFileReplacing(strTempPath, *target, &strError))
            Prompter().MessageBox(QStringLiteral("The demon log could not be saved.\n%1\nIt is kept in %2")
                                      .arg(strError, NativePath(strTempPath)));
    });
}
