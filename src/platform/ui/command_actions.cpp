// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/command_actions.h"

#include "platform/ui/image_list.h"

#include <QAction>
#include <QKeySequence>
#include <QAccessible>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

CCommandActions::CCommandActions(std::span<const CommandInfo> commands, ChainProvider chain, QObject* pParent)
    : QObject(pParent), m_commands(commands), m_chain(std::move(chain))
{
}

QAction* CCommandActions::Action(int nId)
{
    auto it = m_actions.find(nId);
    if (it != m_actions.end())
        return it->second;
    auto* pAction = new QAction(this);
    pAction->setObjectName(QStringLiteral("command_%1").arg(nId));
    if (const CommandInfo* pInfo = FindCommandInfo(m_commands, nId)) {
        pAction->setText(QString::fromUtf8(pInfo->szText ? pInfo->szText : ""));
        pAction->setStatusTip(PromptStatusText(pInfo->szPrompt));
        const QString toolTip = PromptToolTip(pInfo->szPrompt);
        pAction->setToolTip(toolTip.isEmpty() ? QString(pAction->text()).remove(QLatin1Char('&')) : toolTip);
        if (pInfo->szIcon)
            pAction->setIcon(ToolbarIcon(QString::fromUtf8(pInfo->szIcon), QSize(32, 32)));
    }
    pAction->setIconVisibleInMenu(false);
    connect(pAction, &QAction::triggered, this, [this, nId] { Execute(nId); });
    m_actions.emplace(nId, pAction);
    Update(nId);
    return pAction;
}

int CCommandActions::IdOf(const QAction* pAction) const
{
    for (const auto& [nId, pKnown] : m_actions) {
        if (pKnown == pAction)
            return nId;
    }
    return 0;
}

bool CCommandActions::Execute(int nId)
{
    const std::vector<CCommandTarget*> chain = m_chain();
    CCmdUI cmdUI(nId);
    RouteUpdate(chain, cmdUI);
    if (!cmdUI.IsEnabled())
        return false;
    return RouteCommand(chain, nId);
}

void CCommandActions::UpdateAll()
{
    const std::vector<CCommandTarget*> chain = m_chain();
    for (const auto& [nId, pAction] : m_actions)
        ApplyState(*pAction, nId, chain);
}

void CCommandActions::Update(int nId)
{
    auto it = m_actions.find(nId);
    if (it != m_actions.end())
        ApplyState(*it->second, nId, m_chain());
}

void CCommandActions::ApplyState(QAction& action, int nId, std::span<CCommandTarget* const> chain)
{
    CCmdUI cmdUI(nId);
    RouteUpdate(chain, cmdUI);
    action.setEnabled(cmdUI.IsEnabled());
    action.setCheckable(cmdUI.Checked().has_value());
    if (cmdUI.Checked())
        action.setChecked(*cmdUI.Checked());
    if (cmdUI.Text())
        action.setText(*cmdUI.Text());
}

void CCommandActions::FillMenuBar(QMenuBar& menuBar, const MenuTable& table)
{
    // The menus of the last table go with it (later: one of them may be
    // the menu whose item brought this change).
    for (QAction* pPopup : menuBar.actions()) {
        if (QMenu* pOld = pPopup->menu(); pOld && pOld->parent() == &menuBar)
            pOld->deleteLater();
    }
    menuBar.clear();
    for (const MenuPopup& popup : table.popups) {
        QMenu* pMenu = menuBar.addMenu(QString::fromUtf8(popup.szTitle));
        for (int nId : popup.items) {
            if (nId == kSeparator)
                pMenu->addSeparator();
            else
                pMenu->addAction(ForNewMenu(MenuAction(nId)));
        }
        connect(pMenu, &QMenu::aboutToShow, this, [this, pMenu] {
            for (QAction* pAction : pMenu->actions()) {
                if (int nId = IdOf(pAction))
                    Update(nId);
            }
        });
    }
}

QAction* CCommandActions::ForNewMenu(QAction* pAction)
{
    // Assistive tools know a menu item by its action, and keep the first
    // menu it was shown in as its parent: an action shared with the menus
    // that were replaced would not be found among the new menu's items.
    if (QAccessibleInterface* pItem = QAccessible::queryAccessibleInterface(pAction))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(pItem));
    return pAction;
}

QAction* CCommandActions::MenuAction(int nId)
{
    QAction* pAction = Action(nId);
    // Only menu items carry keys: a toolbar of a child window has actions of
    // its own for the same commands, and one key on two actions would fire neither.
    const CommandInfo* pInfo = FindCommandInfo(m_commands, nId);
    if (pInfo && pInfo->szShortcut && pAction->shortcut().isEmpty())
        pAction->setShortcut(QKeySequence(QString::fromLatin1(pInfo->szShortcut)));
    return pAction;
}

void CCommandActions::FillToolBar(QToolBar& toolBar, const ToolbarTable& table, QSize iconSize)
{
    toolBar.clear();
    toolBar.setIconSize(iconSize);
    for (int nId : table.buttons) {
        if (nId == kSeparator)
            toolBar.addSeparator();
        else
            toolBar.addAction(Action(nId));
    }
}
