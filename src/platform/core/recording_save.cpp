// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/recording_save.h"

#include "platform/core/stop_signals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>

namespace {
constexpr const char* kDiscardQuestion = "Discard the recorded data?";

QString FreeName(const QDir& folder, const QString& strName)
{
    if (!QFileInfo::exists(folder.filePath(strName)))
        return folder.filePath(strName);
    const QFileInfo name(strName);
    const QString strBase = name.completeBaseName();
    const QString strSuffix = name.suffix().isEmpty() ? QString() : QStringLiteral(".") + name.suffix();
    for (int n = 1;; ++n) {
        const QString strPath = folder.filePath(QStringLiteral("%1-%2%3").arg(strBase).arg(n).arg(strSuffix));
        if (!QFileInfo::exists(strPath))
            return strPath;
    }
}
} // namespace

bool SaveRecordingUnasked(CRecorder& recording, const QString& strFolder, const QString& strName,
                          QString* pSavedPath, QString* pError)
{
    const QDir folder(strFolder.isEmpty() ? QDir::homePath() : strFolder);
    // A proposed name is a plain file name; anything else is not trusted.
    const QString strPlain = QFileInfo(strName).fileName().isEmpty() ? QStringLiteral("recording")
                                                                    : QFileInfo(strName).fileName();
    const QString strTarget = FreeName(folder, strPlain);
    QString strError;
    if (!recording.SaveAs(strTarget, &strError)) {
        std::fprintf(stderr, "%s\n", qPrintable(strError));
        if (pError)
            *pError = strError;
        return false;
    }
    std::fprintf(stderr, "Saved %s\n", qPrintable(QDir::toNativeSeparators(strTarget)));
    if (pSavedPath)
        *pSavedPath = strTarget;
    return true;
}

QByteArray ChosenSavePath(const QString& strChosen, const QString& strShownName, const QByteArray& exactName)
{
    const QByteArray chosen = QFile::encodeName(strChosen);
    const QFileInfo info(strChosen);
    if (exactName.isEmpty() || info.fileName() != strShownName)
        return chosen;
    QByteArray exact = QFile::encodeName(info.path());
    if (!exact.endsWith('/'))
        exact += '/';
    exact += exactName;
    // A QString cannot name that file, so the system is asked with the bytes.
    struct stat existing;
    if (exact != chosen && ::lstat(exact.constData(), &existing) == 0)
        return chosen;
    return exact;
}

SaveResult SaveRecording(CPrompter& prompter, CRecorder recording, const RecordingSave& save, QString* pSavedPath)
{
    for (;;) {
        if (StopIsRequested()) {
            return SaveRecordingUnasked(recording, save.request.strInitialFolder, save.request.strInitialName,
                                        pSavedPath, nullptr)
                       ? SaveResult::Saved
                       : SaveResult::Kept;
        }
        const std::optional<QString> target = prompter.GetSaveFileName(save.request);
        // A stop that came while the dialog was open ended it; it asks nothing.
        if (StopIsRequested())
            continue;
        if (!target) {
            if (!prompter.AskYesNo(QString::fromLatin1(kDiscardQuestion)))
                continue;
            if (StopIsRequested())
                continue;
            recording.Discard();
            return SaveResult::Discarded;
        }
        QString strError;
        const QByteArray chosen = ChosenSavePath(*target, save.request.strInitialName, save.exactName);
        if (recording.SaveAs(chosen, &strError)) {
            if (pSavedPath)
                *pSavedPath = QFile::decodeName(chosen);
            return SaveResult::Saved;
        }
        prompter.MessageBox(QStringLiteral("The %1 could not be saved.\n%2").arg(save.strWhat, strError),
                            CPrompter::Icon::Error);
        return SaveResult::Kept;
    }
}
