#include "platform/ui/mdi_frame.h"

#include "platform/ui/child_frame.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

CMdiFrame::CMdiFrame(CPrompter& prompter, CDocTemplateList& templates, Resources resources, QWidget* pParent)
    : QMainWindow(pParent),
      m_prompter(prompter),
      m_templates(templates),
      m_resources(std::move(resources)),
      m_pMdiArea(new QMdiArea(this))
{
    m_pActions = new CCommandActions(m_resources.commands, [this] { return CommandChain(); }, this);
    m_pMdiArea->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(m_pMdiArea);
    setWindowTitle(m_resources.strAppTitle);
    m_templates.SetMainFrame(this);
    connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, &CMdiFrame::OnSubWindowActivated);
    ShowMenu(m_resources.nFrameMenuId);
    m_idleTimer.setInterval(kIdleUpdateMs);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        OnIdle();
        UpdateCommandStates();
    });
    m_idleTimer.start();
}

CMdiFrame::~CMdiFrame()
{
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
    if (CMdiChildFrame* pChild = ActiveChildFrame())
        return pChild->CommandChain();
    return {this, m_pApp};
}

void CMdiFrame::UpdateCommandStates()
{
    m_pActions->UpdateAll();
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
    const int nBottom = m_pMdiArea->viewport()->height();
    int x = 0;
    for (QMdiSubWindow* pWindow : m_pMdiArea->subWindowList()) {
        if (!pWindow->isMinimized())
            continue;
        pWindow->move(x, nBottom - pWindow->height());
        x += pWindow->width();
    }
}

void CMdiFrame::UpdateFrameTitle()
{
    CMdiChildFrame* pChild = ActiveChildFrame();
    CDocument* pDoc = pChild ? pChild->GetDocument() : nullptr;
    setWindowTitle(pDoc ? m_resources.strAppTitle + QStringLiteral(" - ") + pDoc->GetTitle()
                        : m_resources.strAppTitle);
}

void CMdiFrame::closeEvent(QCloseEvent* pEvent)
{
    CloseAllDocuments();
    QMainWindow::closeEvent(pEvent);
}

void CMdiFrame::OnSubWindowActivated(QMdiSubWindow* pWindow)
{
    auto* pChild = qobject_cast<CMdiChildFrame*>(pWindow);
    CDocument* pDoc = pChild ? pChild->GetDocument() : nullptr;
    CDocTemplate* pTemplate = pDoc ? pDoc->GetDocTemplate() : nullptr;
    ShowMenu(pTemplate ? pTemplate->ResourceId() : m_resources.nFrameMenuId);
    UpdateFrameTitle();
    UpdateCommandStates();
}

void CMdiFrame::ShowMenu(int nMenuId)
{
    if (nMenuId == m_nMenuId)
        return;
    for (const MenuTable& table : m_resources.menus) {
        if (table.nId == nMenuId) {
            m_pActions->FillMenuBar(*menuBar(), table);
            m_nMenuId = nMenuId;
            return;
        }
    }
}
