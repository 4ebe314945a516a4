// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns the "Text|pattern|Text|pattern|" filter form of the file dialog
// requests into Qt's name filters ("Text (pattern pattern)").

#include <QString>
#include <QStringList>

QStringList QtNameFilters(const QString& strFilter);
// The file name suffixes the filter's patterns name ("*.cap" gives "cap");
// patterns with wildcards after the dot ("*.*") name none.
QStringList FilterSuffixes(const QString& strFilter);
