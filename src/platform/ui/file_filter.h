#pragma once
// Turns the "Text|pattern|Text|pattern|" filter form of the file dialog
// requests into Qt's name filters ("Text (pattern pattern)").

#include <QString>
#include <QStringList>

QStringList QtNameFilters(const QString& strFilter);
