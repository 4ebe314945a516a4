// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Moving a finished file to the name the user chose, also across file
// systems. The target is replaced only by a complete file; when the move
// fails the source stays where it is and the error names both paths.

#include <QString>

bool MoveFileReplacing(const QString& strSource, const QString& strTarget, QString* pError);
// The same with the target as the file system's bytes, for a name that a
// QString cannot carry (a device name that is not UTF-8).
bool MoveFileReplacing(const QString& strSource, const QByteArray& target, QString* pError);
// The fallback of the move: a full copy to the target (written beside it and
// renamed over it once complete), then the source is removed.
bool CopyReplacingThenRemove(const QString& strSource, const QString& strTarget, QString* pError);
