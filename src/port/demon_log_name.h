// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file name suggested for a saved demon log: the device's Name, the
// date as YYMMDD, "-", the time as HHMM and ".log".

#include <QByteArray>
#include <QDateTime>

// The Name comes from the device. Path separators, control characters and
// leading dots are left out, so the suggestion always names a plain file in
// the save dialog's folder.
QByteArray SafeFileNameStem(const QByteArray& name);
QByteArray SuggestedLogName(const QByteArray& name, const QDateTime& local);
