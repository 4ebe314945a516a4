#pragma once
// Moving a finished demon log from its temporary file to the name the user
// chose. A move that fails is tried once more after the file at the chosen
// name is deleted (the user agreed to replace it); when that fails too the
// temporary file stays where it is.

#include <QString>

bool MoveDemonLog(const QString& strTempPath, const QString& strTarget, QString* pError);
