// SPDX-License-Identifier: GPL-3.0-or-later
// Menus seen by assistive tools: when the menu bar changes to another
// window's menus, the commands both share are exposed in the new menus as
// their own items, as the commands of that window alone are.

#include "platform/ui/command_actions.h"
#include "platform/ui/command_table.h"

#include <QAccessible>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

namespace {

constexpr CommandInfo kCommands[] = {
    {1, "&All Devices", "", nullptr},
    {2, "Device &Events", "", nullptr},
    {3, "&Statistics", "", nullptr},
};
constexpr int kFrameView[] = {1, 2};
constexpr int kChildView[] = {1, 2, kSeparator, 3};
constexpr MenuPopup kFramePopups[] = {{"&View", kFrameView}};
constexpr MenuPopup kChildPopups[] = {{"&View", kChildView}};

// The texts of the items the menu's accessible interface exposes as its own.
std::string ExposedItems(QMenu& menu)
{
    QStringList texts;
    QAccessibleInterface* pMenu = QAccessible::queryAccessibleInterface(&menu);
    for (int i = 0; pMenu && i < pMenu->childCount(); ++i) {
        QAccessibleInterface* pItem = pMenu->child(i);
        if (pItem && pItem->isValid() && pItem->parent() && pItem->parent()->object() == &menu
            && pItem->role() == QAccessible::MenuItem)
            texts << pItem->text(QAccessible::Name);
    }
    return texts.join(QLatin1Char('|')).toStdString();
}

TEST(MenuAccessibility, SharedCommandsAreItemsOfEveryMenuTheyAreIn)
{
    QMainWindow window;
    CCommandActions actions(kCommands, [] { return std::vector<CCommandTarget*>{}; });
    actions.FillMenuBar(*window.menuBar(), MenuTable{100, kFramePopups});
    window.show();
    QMenu* pFrameView = window.menuBar()->actions().at(0)->menu();
    ASSERT_EQ(ExposedItems(*pFrameView), "All Devices|Device Events");

    // A child window comes to the top: its menus take the bar, the frame's go.
    actions.FillMenuBar(*window.menuBar(), MenuTable{101, kChildPopups});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QMenu* pChildView = window.menuBar()->actions().at(0)->menu();
    EXPECT_EQ(ExposedItems(*pChildView), "All Devices|Device Events|Statistics");

    // And back.
    actions.FillMenuBar(*window.menuBar(), MenuTable{100, kFramePopups});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ExposedItems(*window.menuBar()->actions().at(0)->menu()), "All Devices|Device Events");
}

} // namespace
