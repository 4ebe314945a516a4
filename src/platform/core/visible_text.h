// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Device texts shown in window titles and menus: control characters (a tab
// would split a menu entry into a fake shortcut, a line feed a title) are
// shown as visible escapes such as "\t" or "\x1b".

#include <QString>

QString VisibleText(const QString& text);
