// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The commands of tavimoor-cap: info, dump, export, verify and view of a
// capture file. The file "-" is read from in; output goes to out, problems
// to err; the result is the program's exit status.

#include <QIODevice>
#include <QStringList>

inline constexpr int kExitOk = 0;
inline constexpr int kExitBadFile = 1; // unreadable, refused or damaged input
inline constexpr int kExitUsage = 2;

// args without the program name.
int RunCapTool(const QStringList& args, QIODevice& in, QIODevice& out, QIODevice& err);
