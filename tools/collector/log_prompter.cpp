// SPDX-License-Identifier: GPL-3.0-or-later
#include "log_prompter.h"

#include <cstdio>

namespace {

// A message may be a hex dump of a whole receive; the start says enough.
constexpr qsizetype kLoggedChars = 240;

} // namespace

void CLogPrompter::MessageBox(const QString& text, Icon)
{
    QString line = text.left(kLoggedChars);
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (text.size() > kLoggedChars)
        line += QStringLiteral("... (%1 characters)").arg(text.size());
    std::fprintf(stderr, "tavimoor-collector: %s\n", qPrintable(line));
}
