// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/leftover_recordings.h"

#include "datascope/capture_format.h"
#include "datascope/capture_writer.h"
#include "devlink/device_text.h"
#include "platform/core/prompter.h"
#include "platform/core/recording_leftovers.h"
#include "platform/core/recording_save.h"
#include "platform/core/stop_signals.h"
#include "port/demon_log_format.h"
#include "port/demon_log_name.h"
#include "settings/settings_keys.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {
// Goes through the recordings found in the temporary folder and asks about each in turn. The
// file's prefix tells a capture from a demon log, and SaveOf turns that into the folder, filter
// and name proposed by Save As. A capture is completed before it is handed to SaveRecording. This
// code itself deletes a file only after a No to saving and a Yes to discarding.
constexpr const char* kLogPrefix = "PortLogFile";
// Enough for the header and the system part of any log.
constexpr qint64 kLogHeadBytes = 4096;
constexpr const char* kLogFilter = "Tavimoor Demon Log files(*.log)|*.log|All Files(*.*)|*.*|";

RecordingSave SaveOf(const LeftoverRecording& leftover)
{
    // Whatever is not a capture is treated as a log, which holds because the search is given just
    // these two prefixes.
    const bool bCapture = leftover.strPrefix == QLatin1String(kCaptureTempPrefix);
    RecordingSave save;
    save.strWhat = bCapture ? QStringLiteral("capture") : QStringLiteral("demon log");
    save.request.strTitle = QStringLiteral("Save As");
    save.request.strInitialFolder = ReadSettingText(Setting::DefaultFilePath);
    if (bCapture) {
        save.request.strDefaultExtension = QString::fromLatin1(kCaptureExtension);
        save.request.strFilter = QString::fromLatin1(kCaptureFileFilter);
        save.request.strInitialName = ProposedCaptureName(leftover.lastWritten);
    } else {
        save.request.strDefaultExtension = QStringLiteral("log");
        save.request.strFilter = QString::fromLatin1(kLogFilter);
        // Only the last suffix is replaced: "a.b.tmp" becomes "a.b.log". This name stays when the
        // log does not tell its device.
        save.request.strInitialName = QFileInfo(leftover.strPath).completeBaseName() + QStringLiteral(".log");
        // As a log saved at its end would be called: the device and the
        // time it began (the file's birth), when the file names its device.
        QFile file(leftover.strPath);
        // A file that cannot be opened gives an empty name, the same as a log without a device
        // name, and is still offered.
        const QByteArray name = file.open(QIODevice::ReadOnly) ? DeviceNameOfLog(file.read(kLogHeadBytes))
                                                               : QByteArray();
        if (!name.isEmpty()) {
            // Not every file system records a birth time; the last write then takes its place.
            const QDateTime birth = QFileInfo(leftover.strPath).birthTime();
            save.exactName = SuggestedLogName(name, birth.isValid() ? birth : leftover.lastWritten);
            save.request.strInitialName = DisplayText(save.exactName);
        }
    }
    return save;
}
} // namespace

void OfferLeftoverRecordings(CPrompter& prompter, const QString& strTempFolder)
{
    const QList<LeftoverRecording> leftovers = FindLeftoverRecordings(
        strTempFolder, {QString::fromLatin1(kCaptureTempPrefix), QString::fromLatin1(kLogPrefix)});
    for (const LeftoverRecording& leftover : leftovers) {
        // Checked before each file, so a stop leaves the remaining ones in the folder for the next
        // start.
        if (StopIsRequested())
            return;
        const RecordingSave save = SaveOf(leftover);
        const QString strQuestion =
            QStringLiteral("A %1 of an earlier run was not saved:\n%2 (%3 bytes, last written %4).\nSave it now?")
                .arg(save.strWhat, QDir::toNativeSeparators(leftover.strPath), QString::number(leftover.nBytes),
                     QLocale::system().toString(leftover.lastWritten, QLocale::ShortFormat));
        if (!prompter.AskYesNo(strQuestion)) {
            // A stop ends open dialogs, so the first question may have closed without the user's
            // answer; the discard question must not follow then. A second No keeps the file.
            if (!StopIsRequested() && prompter.AskYesNo(QStringLiteral("Discard the recorded data?")))
                QFile::remove(leftover.strPath);
            continue;
        }
        QString strError;
        // A capture that never ended gets the trailer of its complete records.
        if (save.strWhat == QLatin1String("capture") && !CompleteLeftoverCapture(leftover.strPath, &strError)) {
            // The file stays where it is, and the loop goes on to the next one.
            prompter.MessageBox(QStringLiteral("The capture could not be saved.\n%1\nIt is kept in %2.")
                                    .arg(strError, QDir::toNativeSeparators(leftover.strPath)),
                                CPrompter::Icon::Error);
            continue;
        }
        SaveRecording(prompter, CRecorder::Adopt(leftover.strPath), save);
    }
}
