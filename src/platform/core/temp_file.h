// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A new, uniquely named file in the temporary folder, created atomically
// (never an existing file) and left open for reading and writing. The file
// stays when the object goes: it is moved to its final name or removed by
// whoever created it.

#include <QFile>
#include <QString>
#include <memory>

// prefix: the start of the file name, such as "PortDataScop". Null on
// failure, with the reason in *pError.
std::unique_ptr<QFile> CreateTempFile(const QString& strPrefix, QString* pError);
// The same in a given folder; for callers and tests that need another folder.
std::unique_ptr<QFile> CreateTempFileIn(const QString& strFolder, const QString& strPrefix, QString* pError);
