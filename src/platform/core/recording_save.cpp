// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/recording_save.h"

#include "platform/core/posix_file.h"
#include "platform/core/stop_signals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
constexpr const char* kDiscardQuestion = "Discard the recorded data?";

// Numbered names are tried far enough for any folder a user keeps.
constexpr int kMaxNumberedNames = 10000;

// Takes the proposed name, or the first free "-1", "-2", ... one, by creating
// it: an entry of any kind there (a file, a link even when it points nowhere)
// is never followed or replaced. The empty file is then replaced by the move.
// Empty with errno set when the folder takes no new file.
QString ReserveFreeName(const QDir& folder, const QString& strName)
{
    const QFileInfo name(strName);
    const QString strBase = name.completeBaseName();
    const QString strSuffix = name.suffix().isEmpty() ? QString() : QStringLiteral(".") + name.suffix();
    for (int n = 0; n < kMaxNumberedNames; ++n) {
        const QString strPath = n == 0 ? folder.filePath(strName)
                                       : folder.filePath(QStringLiteral("%1-%2%3").arg(strBase).arg(n).arg(strSuffix));
        CFileDescriptor file(OpenRetrying(QFile::encodeName(strPath), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666));
        if (file.IsOpen())
            return strPath;
        if (errno != EEXIST)
            return QString();
    }
    errno = EEXIST;
    return QString();
}

// Saves into the folder; false with the reason when that fails.
bool SaveInto(CRecorder& recording, const QDir& folder, const QString& strName, QString& strTarget, QString& strError)
{
    strTarget = ReserveFreeName(folder, strName);
    if (strTarget.isEmpty()) {
        strError = QStringLiteral("Cannot create a file in %1: %2")
                       .arg(QDir::toNativeSeparators(folder.path()), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (recording.SaveAs(strTarget, &strError))
        return true;
    QFile::remove(strTarget);
    return false;
}
} // namespace

bool SaveRecordingUnasked(CRecorder& recording, const QString& strFolder, const QString& strName, QString* pSavedPath,
                          QString* pError)
{
    const QString strHome = QDir::homePath();
    const QDir folder(strFolder.isEmpty() ? strHome : strFolder);
    // A proposed name is a plain file name; anything else is not trusted.
    const QString strPlain = QFileInfo(strName).fileName().isEmpty() ? QStringLiteral("recording")
                                                                     : QFileInfo(strName).fileName();
    QString strTarget;
    QString strError;
    bool bSaved = SaveInto(recording, folder, strPlain, strTarget, strError);
    // The recording must not stay in a temporary file because the chosen
    // folder is gone or read-only: the home folder takes it then.
    if (!bSaved && recording.HoldsFile() && QDir(strHome) != folder) {
        std::fprintf(stderr, "%s\n", qPrintable(strError));
        bSaved = SaveInto(recording, QDir(strHome), strPlain, strTarget, strError);
    }
    if (!bSaved) {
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
