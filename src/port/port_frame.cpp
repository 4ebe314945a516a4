// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/port_frame.h"

#include "res/command_ids.h"
#include "res/resource_tables.h"

#include <QMainWindow>
#include <QToolBar>

// Gives the child window a toolbar and a command that shows or hides it. The command is mapped
// here but the bar is made in OnCreate, so the check mark's handler tests for null first.
CPortFrame::CPortFrame()
{
    // isHidden tells whether the bar itself was hidden; isVisible would also be false while its
    // window is not shown.
    MapCommand(
        ID_PORT_TOOLBAR, [this] { m_pToolBar->setVisible(m_pToolBar->isHidden()); },
        [this](CCmdUI& cmdUI) { cmdUI.SetCheck(m_pToolBar && !m_pToolBar->isHidden()); });
}

bool CPortFrame::OnCreate()
{
    const ToolbarTable* pTable = FindToolbar(IDR_PORT);
    if (!pTable)
        return false;
    m_pToolBar = new QToolBar(QStringLiteral("Port"), InnerWindow());
    // The frame's standard toolbar id.
    m_pToolBar->setObjectName(QStringLiteral("toolBar_%1").arg(ID_VIEW_TOOLBAR));
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_pToolBar->setAllowedAreas(Qt::LeftToolBarArea);
    Actions().FillToolBar(*m_pToolBar, *pTable, QSize(32, 32));
    InnerWindow()->addToolBar(Qt::LeftToolBarArea, m_pToolBar);
    return true;
}
