// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Recordings that an earlier run of this user's console left in the
// temporary folder (it was killed, or a save failed): files named with one
// of the recorders' prefixes, owned by this user, and not held by a running
// recorder (whose lock they would carry).

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

struct LeftoverRecording {
    QString strPath;
    QString strPrefix; // the recorder's prefix the name starts with
    qint64 nBytes = 0;
    QDateTime lastWritten;
};

// Oldest first.
QList<LeftoverRecording> FindLeftoverRecordings(const QString& strFolder, const QStringList& prefixes);
