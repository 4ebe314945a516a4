// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/data_scope_frame.h"

#include "res/command_ids.h"
#include "res/resource_tables.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QStyle>
#include <QStyleOption>
#include <QToolBar>

namespace {
// Builds the DataScope window's toolbar from the resource table. OnCreate turns the table into
// icon paths, loads them as images, lets the frame's actions fill the bar, and then gives each
// button a greyed copy of its image. Images and buttons are matched by position alone, so both
// lists must leave out separators and keep the same order.
constexpr QSize kButtonSize(32, 32);

QStringList ButtonImagePaths(const ToolbarTable& table)
{
    QStringList paths;
    for (int nId : table.buttons) {
        if (nId == kSeparator)
            continue;
        // An id without an icon still adds an empty path, so later images keep their places.
        const CommandInfo* pInfo = FindCommandInfo(CommandStrings(), nId);
        paths << QString::fromUtf8(pInfo && pInfo->szIcon ? pInfo->szIcon : "");
    }
    return paths;
}

// The disabled image of a button: its normal image, greyed as the style greys.
QPixmap DisabledImage(const QPixmap& normal)
{
    QStyleOption option;
    option.palette = QApplication::palette();
    return QApplication::style()->generatedIconPixmap(QIcon::Disabled, normal, &option);
}
} // namespace

CDataScopeFrame::CDataScopeFrame()
{
    setObjectName(QStringLiteral("dataScopeFrame"));
}

bool CDataScopeFrame::OnCreate()
{
    const ToolbarTable* pTable = FindToolbar(IDR_DATASCOPE);
    if (!pTable)
        return false;
    const QStringList paths = ButtonImagePaths(*pTable);
    m_imgToolBar = CImageList(kButtonSize, paths);
    // Checked before the toolbar is made: a failure here leaves m_pToolBar null.
    for (int i = 0; i < m_imgToolBar.Count(); ++i) {
        if (m_imgToolBar.Pixmap(i).isNull())
            return false;
    }

    m_pToolBar = new QToolBar(QStringLiteral("DataScope"), InnerWindow());
    m_pToolBar->setObjectName(QStringLiteral("dataScopeToolBar"));
    m_pToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_pToolBar->setMovable(true);
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    Actions().FillToolBar(*m_pToolBar, *pTable, kButtonSize);

    // Each button shows its own disabled image while its command is disabled.
    QList<QAction*> buttons = m_pToolBar->actions();
    // With separators gone, a table of button, separator, button gives indexes 0 and 1, as in the
    // image list.
    buttons.removeIf([](const QAction* pAction) { return pAction->isSeparator(); });
    for (int i = 0; i < buttons.size() && i < m_imgToolBar.Count(); ++i) {
        m_imgToolBarDisabled.push_back(DisabledImage(m_imgToolBar.Pixmap(i)));
        // icon() returns a copy, so the added pixmap reaches the button only through setIcon.
        QIcon icon = buttons[i]->icon();
        icon.addPixmap(m_imgToolBarDisabled.back(), QIcon::Disabled);
        buttons[i]->setIcon(icon);
    }
    InnerWindow()->addToolBar(Qt::TopToolBarArea, m_pToolBar);
    return true;
}
