// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/command_table.h"

#include <QStringList>

namespace {

// Splits a prompt at its newlines and returns one part by index, 0 for the status text and 1 for
// the tooltip; a null prompt or a missing part gives a null string.
QString PromptPart(const char* szPrompt, int nPart)
{
    if (!szPrompt)
        return {};
    const QStringList parts = QString::fromUtf8(szPrompt).split(QLatin1Char('\n'));
    return nPart < parts.size() ? parts[nPart] : QString();
}

} // namespace

QString PromptStatusText(const char* szPrompt)
{
    return PromptPart(szPrompt, 0);
}

QString PromptToolTip(const char* szPrompt)
{
    return PromptPart(szPrompt, 1);
}

// The result points into the caller's table and is valid only as long as that table; of duplicate
// ids the first wins.
const CommandInfo* FindCommandInfo(std::span<const CommandInfo> commands, int nId)
{
    for (const CommandInfo& info : commands) {
        if (info.nId == nId)
            return &info;
    }
    return nullptr;
}
