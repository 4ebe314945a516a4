// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/menu_item.h"

#include <QAction>
#include <QMenu>

// Adds a named menu entry; the menu is the connection's context, so run is no longer called once
// the menu is gone.
QAction* AddMenuItem(QMenu& menu, const char* szName, const QString& text, bool bEnabled, std::function<void()> run)
{
    QAction* pAction = menu.addAction(text);
    pAction->setObjectName(QString::fromLatin1(szName));
    pAction->setEnabled(bEnabled);
    QObject::connect(pAction, &QAction::triggered, &menu, std::move(run));
    return pAction;
}
