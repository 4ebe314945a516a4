// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An item of a context menu: named for tests and assistive tools, run
// while the menu lives.

#include <QString>
#include <functional>

class QAction;
class QMenu;

QAction* AddMenuItem(QMenu& menu, const char* szName, const QString& text, bool bEnabled, std::function<void()> run);
