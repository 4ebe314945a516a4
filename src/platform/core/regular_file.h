// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Opens a file for reading only when it is a regular file. A FIFO or a
// device would block the open or the read without end (or never run out),
// so such paths are refused with a reason instead.

#include <QFile>
#include <QString>

// file is opened read-only on success; on failure it stays closed and
// *pError says why ("Cannot open ...: ..." or "... is not a regular file.").
bool OpenRegularFileForReading(QFile& file, const QString& strPath, QString* pError);
