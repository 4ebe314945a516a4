// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/qt_program_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>

LaunchResult CQtProgramLauncher::OpenUrl(const QString& strUrl)
{
    // The desktop reports only whether it found a handler for the link.
    if (QDesktopServices::openUrl(QUrl(strUrl, QUrl::StrictMode)))
        return {true, 0};
    return {false, ENOENT};
}

LaunchResult CQtProgramLauncher::StartDetached(const QString& strProgram, const QStringList& arguments)
{
    // QProcess gives no error number, so the usual causes are checked first.
    const QString strPath = QFileInfo(strProgram).isAbsolute() ? strProgram
                                                               : QStandardPaths::findExecutable(strProgram);
    const QFileInfo file(strPath);
    if (strPath.isEmpty() || !file.exists())
        return {false, ENOENT};
    if (!file.isExecutable() || file.isDir())
        return {false, EACCES};
    if (!QProcess::startDetached(strPath, arguments))
        return {false, ENOEXEC};
    return {true, 0};
}
