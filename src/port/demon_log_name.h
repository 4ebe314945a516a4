#pragma once
// The file name suggested for a saved demon log: the device's Name, the
// date as YYMMDD, "-", the time as HHMM and ".log".

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The Name comes from the device. Path separators, control characters and
// leading dots are left out, so the suggestion always names a plain file in
// the save dialog's folder.
QByteArray SafeFileNameStem(const QByteArray& name);
QByteArray SuggestedLogName(const QByteArray& name, const QDateTime& local);
// The file a saved log goes to, as the file system's bytes. The save dialog
// shows the suggestion decoded; when the user keeps it, the file takes the
// suggestion's own bytes, unless a file of that name exists (the dialog
// asked about the decoded name only, so that one is used).
QByteArray SavedLogPath(const QString& strChosen, const QByteArray& suggested);
