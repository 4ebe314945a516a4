// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/temp_file.h"

#include <QDir>
#include <QTemporaryFile>

std::unique_ptr<QFile> CreateTempFileIn(const QString& strFolder, const QString& strPrefix, QString* pError)
{
    auto pFile = std::make_unique<QTemporaryFile>(QDir(strFolder).filePath(strPrefix + QStringLiteral("XXXXXX.tmp")));
    pFile->setAutoRemove(false);
    if (!pFile->open()) {
        if (pError)
            *pError = QStringLiteral("Cannot create a temporary file in %1: %2")
                          .arg(QDir::toNativeSeparators(strFolder), pFile->errorString());
        return nullptr;
    }
    return pFile;
}

std::unique_ptr<QFile> CreateTempFile(const QString& strPrefix, QString* pError)
{
    // An empty answer means the temporary folder does not exist; a relative
    // name would put the file into the current folder instead.
    const QString strFolder = QDir::tempPath();
    if (strFolder.isEmpty()) {
        if (pError)
            *pError = QStringLiteral("The temporary folder %1 does not exist.")
                          .arg(QDir::toNativeSeparators(qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"))));
        return nullptr;
    }
    return CreateTempFileIn(strFolder, strPrefix, pError);
}
