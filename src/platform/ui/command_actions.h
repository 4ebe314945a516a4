// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One QAction per command id for one window's menus and toolbars. A chosen
// action is routed through the window's command chain; the states come from
// the update handlers along the same chain and are refreshed on request (a
// menu about to open, the frame's idle timer).

#include "platform/ui/command_table.h"
#include "platform/ui/command_target.h"

#include <QObject>
#include <QSize>
#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;

class CCommandActions : public QObject {
    Q_OBJECT
public:
    using ChainProvider = std::function<std::vector<CCommandTarget*>()>;

    CCommandActions(std::span<const CommandInfo> commands, ChainProvider chain, QObject* pParent = nullptr);

    // The command's action, made on first use with text, status text,
    // tooltip and icon from the command table.
    QAction* Action(int nId);
    // Id of an action made here, or 0.
    int IdOf(const QAction* pAction) const;

    // Routes the command if its update handlers leave it enabled.
    bool Execute(int nId);
    void UpdateAll();
    void Update(int nId);

    // Replaces the bar's menus by the table's popups.
    void FillMenuBar(QMenuBar& menuBar, const MenuTable& table);
    void FillToolBar(QToolBar& toolBar, const ToolbarTable& table, QSize iconSize);

private:
    // The command's action with its menu key, if the table gives one.
    QAction* MenuAction(int nId);
    // The action, its assistive item dropped: the menu it goes in makes its own.
    static QAction* ForNewMenu(QAction* pAction);
    void ApplyState(QAction& action, int nId, std::span<CCommandTarget* const> chain);

    std::span<const CommandInfo> m_commands;
    ChainProvider m_chain;
    std::map<int, QAction*> m_actions;
};
