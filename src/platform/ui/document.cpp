// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/document.h"

#include "platform/ui/child_frame.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/view.h"

// Closes a document in a fixed order: destroy the views, discard their frames, leave the template,
// then delete itself from the event loop. The closing flag turns a nested or repeated close into a
// no-op.
CDocument::CDocument() = default;

CDocument::~CDocument() = default;

void CDocument::SetTitle(const QString& strTitle)
{
    m_strTitle = strTitle;
    Q_EMIT TitleChanged(m_strTitle);
}

void CDocument::CloseDocument()
{
    if (m_bClosing)
        return;
    m_bClosing = true;
    // The copy keeps both loops valid if a view's teardown changes m_views. The second loop still
    // calls the views, so DestroyView must leave the objects alive.
    const std::vector<CView*> views = m_views;
    for (CView* pView : views)
        pView->DestroyView();
    for (CView* pView : views) {
        if (CMdiChildFrame* pFrame = pView->GetParentFrame())
            pFrame->DiscardFrame();
    }
    m_views.clear();
    if (m_pTemplate)
        m_pTemplate->RemoveDocument(this);
    deleteLater();
}
