// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/child_frame.h"

#include "platform/ui/document.h"
#include "platform/ui/mdi_frame.h"
#include "platform/ui/view.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QMdiArea>

CMdiChildFrame::CMdiChildFrame() : m_pInner(new QMainWindow)
{
    // A QMainWindow is a top-level window by default; as a plain widget it can sit inside the
    // sub-window.
    m_pInner->setWindowFlags(Qt::Widget);
    setWidget(m_pInner);
}

CMdiChildFrame::~CMdiChildFrame() = default;

std::vector<CCommandTarget*> CMdiChildFrame::CommandChain()
{
    // The view and document entries are null once DiscardFrame() has run.
    std::vector<CCommandTarget*> chain{m_pView, m_pDocument, this};
    if (m_pMainFrame) {
        chain.push_back(m_pMainFrame);
        chain.push_back(m_pMainFrame->ApplicationTarget());
    }
    return chain;
}

void CMdiChildFrame::DiscardFrame()
{
    if (m_bDiscarded)
        return;
    // Set before anything else, so that a second call cannot take the frame out twice.
    m_bDiscarded = true;
    m_pView = nullptr;
    m_pDocument = nullptr;
    hide();
    if (QMdiArea* pArea = mdiArea()) {
        QWidget* pOwner = pArea->window();
        pArea->removeSubWindow(this);
        // Still owned by the main window, should it go before the deletion runs.
        setParent(pOwner, windowFlags() & ~Qt::Window);
        hide();
    }
    // Deletion waits for the event loop because closeEvent() of this same frame may still be
    // running.
    deleteLater();
}

void CMdiChildFrame::closeEvent(QCloseEvent* pEvent)
{
    // The close is refused here in any case: the document decides, and the frame itself goes
    // through DiscardFrame().
    pEvent->ignore();
    if (m_pDocument)
        m_pDocument->CloseDocument();
    else
        DiscardFrame();
}
