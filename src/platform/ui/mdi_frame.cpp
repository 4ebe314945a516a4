// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/mdi_frame.h"

#include "platform/core/visible_text.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"
#include "platform/ui/window_arrangement.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>

// Keeps the menu bar, title and command states in step with the active child window. An activation
// picks the menu id from the document's template, then refreshes title and states; the idle timer
// repeats the state refresh every kIdleUpdateMs. Opening the popup that holds nWindowMenuCommand
// rebuilds its list of windows. The frame registers itself with the template list here and closes
// the documents through it at the end, so that list must outlive the frame.
CMdiFrame::CMdiFrame(CPrompter& prompter, CDocTemplateList& templates, Resources resources, QWidget* pParent)
    : QMainWindow(pParent),
      m_prompter(prompter),
      m_templates(templates),
      m_resources(std::move(resources)),
      m_pMdiArea(new QMdiArea(this))
{
    // The chain is handed over as a function, not as a list, because its targets change with the
    // active child.
    m_pActions = new CCommandActions(
        m_resources.commands, [this] { return CommandChain(); }, this);
    m_pMdiArea->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_pMdiArea);
    setWindowTitle(m_resources.strAppTitle);
    m_templates.SetMainFrame(this);
    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, &CMdiFrame::OnSubWindowActivated);
    m_idleTimer.setInterval(kIdleUpdateMs);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        // OnIdle comes first, so what it changes shows in the command states of the same tick.
        OnIdle();
        UpdateCommandStates();
    });
    m_idleTimer.start();
}

CMdiFrame::~CMdiFrame()
{
    // No tick may refresh states while the documents are closing. The templates keep their pointer
    // to this frame until that is done.
    m_idleTimer.stop();
    CloseAllDocuments();
    m_templates.SetMainFrame(nullptr);
}

CMdiChildFrame* CMdiFrame::ActiveChildFrame() const
{
    return qobject_cast<CMdiChildFrame*>(m_pMdiArea->activeSubWindow());
}

std::vector<CCommandTarget*> CMdiFrame::CommandChain()
{
    // An active child supplies the whole chain. Without one, the second entry is null until
    // SetApplicationTarget has been called.
    if (CMdiChildFrame* pChild = ActiveChildFrame())
        return pChild->CommandChain();
    return {this, m_pApp};
}

void CMdiFrame::UpdateCommandStates()
{
    m_pActions->UpdateAll();
    // Each child frame has its own set of actions, which the frame's UpdateAll does not stand in
    // for.
    for (QMdiSubWindow* pWindow : m_pMdiArea->subWindowList()) {
        if (auto* pChild = qobject_cast<CMdiChildFrame*>(pWindow))
            pChild->Actions().UpdateAll();
    }
}

void CMdiFrame::ActivateChildFrame(CMdiChildFrame* pFrame)
{
    if (!pFrame)
        return;
    if (pFrame->isMinimized())
        pFrame->showNormal();
    pFrame->show();
    pFrame->raise();
    m_pMdiArea->setActiveSubWindow(pFrame);
}

void CMdiFrame::CloseAllDocuments()
{
    m_templates.CloseAllDocuments();
}

void CMdiFrame::ArrangeIcons()
{
    // Lower edges sit on the bottom of the viewport, each icon starting where the last ended:
    // widths of 160 give x = 0, 160, 320.
    const int nBottom = m_pMdiArea->viewport()->height();
    int x = 0;
    for (QMdiSubWindow* pWindow : m_pMdiArea->subWindowList()) {
        if (!pWindow->isMinimized())
            continue;
        pWindow->move(x, nBottom - pWindow->height());
        x += pWindow->width();
    }
}

void CMdiFrame::CascadeWindows()
{
    std::vector<QMdiSubWindow*> windows;
    QSize minSize = kMinCascadeSize;
    // Stacking order runs from the bottom window to the topmost, so raising them in this order
    // below keeps the active one on top.
    for (QMdiSubWindow* pWindow : m_pMdiArea->subWindowList(QMdiArea::StackingOrder)) {
        if (pWindow->isMinimized() || pWindow->isHidden())
            continue;
        windows.push_back(pWindow);
        // The largest hint on each axis counts, since all windows get one common size.
        minSize = minSize.expandedTo(pWindow->minimumSizeHint());
    }
    if (windows.empty())
        return;
    // One title bar further for each window, so every title shows.
    const int nStep = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.front()) + 4;
    // Three windows in 1000 x 700 with step 30 and minimum 360 x 220 get 940 x 640 each, at
    // offsets 0, 30 and 60.
    const std::vector<QRect> rects = CascadeRects(int(windows.size()), m_pMdiArea->viewport()->size(), nStep, minSize);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i]->isMaximized())
            windows[i]->showNormal();
        windows[i]->setGeometry(rects[i]);
        windows[i]->raise();
    }
}

void CMdiFrame::FillWindowList(QMenu& menu)
{
    // Takes out the entries of the previous opening, known by their property; the popup's commands
    // lack it. The loop runs over a returned copy, so removing is possible inside it.
    for (QAction* pAction : menu.actions()) {
        if (pAction->property("windowList").toBool()) {
            menu.removeAction(pAction);
            pAction->deleteLater();
        }
    }
    // Creation order keeps a window's number when another one is activated.
    const QList<QMdiSubWindow*> windows = m_pMdiArea->subWindowList(QMdiArea::CreationOrder);
    QList<QWidget*> tools;
    for (QWidget* pTool : ListedToolWindows()) {
        if (pTool && pTool->isVisible())
            tools << pTool;
    }
    if (windows.isEmpty() && tools.isEmpty())
        return;
    QAction* pSeparator = menu.addSeparator();
    pSeparator->setProperty("windowList", true);
    QMdiSubWindow* pActive = m_pMdiArea->activeSubWindow();
    for (int i = 0; i < windows.size(); ++i) {
        QAction* pAction = menu.addAction(WindowListText(i, windows[i]->windowTitle()));
        pAction->setProperty("windowList", true);
        pAction->setObjectName(QStringLiteral("windowListItem%1").arg(i + 1));
        // Only the active window carries a mark; the others show none.
        pAction->setCheckable(windows[i] == pActive);
        pAction->setChecked(windows[i] == pActive);
        // The window may close while the menu is open.
        QPointer<QMdiSubWindow> pWindow = windows[i];
        connect(pAction, &QAction::triggered, this, [this, pWindow] {
            // A child frame goes through ActivateChildFrame, which also restores it from
            // minimised; other sub-windows are only activated. A closed window leaves the pointer
            // null and nothing happens.
            if (auto* pChild = qobject_cast<CMdiChildFrame*>(pWindow.data()))
                ActivateChildFrame(pChild);
            else if (pWindow)
                m_pMdiArea->setActiveSubWindow(pWindow);
        });
    }
    for (int k = 0; k < tools.size(); ++k) {
        // Numbering goes on after the child windows: with three of them the first tool has index
        // 3, mnemonic 4 and the name windowListItem4.
        const int i = int(windows.size()) + k;
        QAction* pAction = menu.addAction(WindowListText(i, tools[k]->windowTitle()));
        pAction->setProperty("windowList", true);
        pAction->setObjectName(QStringLiteral("windowListItem%1").arg(i + 1));
        QPointer<QWidget> pTool = tools[k];
        connect(pAction, &QAction::triggered, this, [pTool] {
            if (pTool) {
                pTool->raise();
                pTool->activateWindow();
            }
        });
    }
}

void CMdiFrame::UpdateFrameTitle()
{
    CMdiChildFrame* pChild = ActiveChildFrame();
    CDocument* pDoc = pChild ? pChild->GetDocument() : nullptr;
    setWindowTitle(pDoc ? m_resources.strAppTitle + QStringLiteral(" - ") + VisibleText(pDoc->GetTitle())
                        : m_resources.strAppTitle);
}

void CMdiFrame::closeEvent(QCloseEvent* pEvent)
{
    // CloseAllDocuments returns no result, so the event goes on to the base class in every case.
    CloseAllDocuments();
    QMainWindow::closeEvent(pEvent);
}

void CMdiFrame::OnSubWindowActivated(QMdiSubWindow* pWindow)
{
    // Qt passes null when no sub-window is active; the casts then stay null and the frame's own
    // menu is chosen.
    auto* pChild = qobject_cast<CMdiChildFrame*>(pWindow);
    CDocument* pDoc = pChild ? pChild->GetDocument() : nullptr;
    CDocTemplate* pTemplate = pDoc ? pDoc->GetDocTemplate() : nullptr;
    ShowMenu(pTemplate ? pTemplate->ResourceId() : m_resources.nFrameMenuId);
    UpdateFrameTitle();
    UpdateCommandStates();
}

void CMdiFrame::ShowMenu(int nMenuId)
{
    // Activations between children of the same template stop here, without rebuilding the bar or
    // connecting again.
    if (nMenuId == m_nMenuId)
        return;
    // An id without a table leaves both the bar and m_nMenuId as they were.
    for (const MenuTable& table : m_resources.menus) {
        if (table.nId == nMenuId) {
            m_pActions->FillMenuBar(*menuBar(), table);
            m_nMenuId = nMenuId;
            QAction* pWindowCommand = m_resources.nWindowMenuCommand
                                          ? m_pActions->Action(m_resources.nWindowMenuCommand)
                                          : nullptr;
            for (QAction* pPopup : menuBar()->actions()) {
                QMenu* pMenu = pPopup->menu();
                if (!pMenu)
                    continue;
                // The last item's hint goes when the menu closes: the status
                // bar shows its own text again.
                connect(pMenu, &QMenu::aboutToHide, this, [this] {
                    // Looked up instead of calling statusBar(), which would create a bar in a
                    // frame that has none.
                    if (auto* pStatus = findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly))
                        pStatus->clearMessage();
                });
                // Filled at each opening, so the list shows the windows and titles of that moment.
                if (pWindowCommand && pMenu->actions().contains(pWindowCommand))
                    connect(pMenu, &QMenu::aboutToShow, this, [this, pMenu] { FillWindowList(*pMenu); });
            }
            return;
        }
    }
}
