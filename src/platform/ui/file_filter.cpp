// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/file_filter.h"

// Reads a filter string as alternating texts and patterns separated by '|', and gives either Qt
// name filters or bare suffixes. "Capture|*.cap;*.log|" becomes "Capture (*.cap *.log)" in the
// first form and "cap", "log" in the second. The empty part after the closing '|' has no partner
// and is ignored.
QStringList QtNameFilters(const QString& strFilter)
{
    QStringList filters;
    const QStringList parts = strFilter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString text = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            pattern = pattern.trimmed();
        // A blank between semicolons, as in "*.cap; ;*.log", passes SkipEmptyParts and becomes
        // empty only by trimming.
        patterns.removeAll(QString());
        if (text.isEmpty() || patterns.isEmpty())
            continue;
        const QString joined = patterns.join(QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses of the text.
        if (text.endsWith(QStringLiteral("(%1)").arg(joined)))
            filters.append(text);
        else
            filters.append(QStringLiteral("%1 (%2)").arg(text, joined));
    }
    return filters;
}

QStringList FilterSuffixes(const QString& strFilter)
{
    QStringList suffixes;
    const QStringList parts = strFilter.split(QLatin1Char('|'));
    // Patterns stand at the odd positions, each after its text.
    for (int i = 1; i < parts.size(); i += 2) {
        for (const QString& pattern : parts[i].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            if (!trimmed.startsWith(QStringLiteral("*.")))
                continue;
            const QString suffix = trimmed.mid(2);
            // Repeats are dropped and the first occurrence keeps its place. The comparison is
            // case-sensitive, so "cap" and "CAP" both stay.
            if (!suffix.isEmpty() && !suffix.contains(QLatin1Char('*')) && !suffix.contains(QLatin1Char('?'))
                && !suffixes.contains(suffix))
                suffixes.append(suffix);
        }
    }
    return suffixes;
}
