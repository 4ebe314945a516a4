// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/doc_template.h"

#include "platform/core/prompter.h"
#include "platform/core/visible_text.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/document.h"
#include "platform/ui/mdi_frame.h"
#include "platform/ui/view.h"
#include "platform/ui/window_arrangement.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QStringList>
#include <algorithm>

// Makes a document, its frame and its view from three factories, wires them together and owns the
// document until it closes. The main frame has to be set before the first document is opened. A
// closing document calls back into RemoveDocument, which gives up ownership without deleting it.
// The list at the end holds the templates in order and passes the main frame and the close request
// on to them.
CDocTemplate::CDocTemplate(int nResourceId, const QString& strDocString, DocTemplateFactories factories)
    : m_nResourceId(nResourceId), m_factories(std::move(factories))
{
    // Fields: window title, document name, ...; untitled documents are
    // named after the document name.
    const QStringList parts = strDocString.split(QLatin1Char('\n'));
    if (parts.size() > 1)
        m_strBaseName = parts[1];
}

CDocTemplate::~CDocTemplate() = default;

CDocument* CDocTemplate::OpenNewDocument()
{
    if (!m_pMainFrame || !m_factories.makeDocument || !m_factories.makeFrame || !m_factories.makeView)
        return nullptr;
    std::unique_ptr<CDocument> pDoc = m_factories.makeDocument();
    std::unique_ptr<CMdiChildFrame> pFrame = m_factories.makeFrame();
    if (!pDoc || !pFrame)
        return nullptr;
    // The main frame and the actions are in place before OnCreate runs, so that an override can
    // rely on them.
    pFrame->m_pMainFrame = m_pMainFrame;
    // The lambda captures the raw frame pointer because the unique_ptr is emptied by release()
    // further down.
    pFrame->m_pActions = new CCommandActions(
        m_pMainFrame->CommandTable(), [frame = pFrame.get()] { return frame->CommandChain(); }, pFrame.get());
    if (!pFrame->OnCreate()) {
        m_pMainFrame->Prompter().MessageBox(QStringLiteral("Failed to create empty document."));
        return nullptr;
    }
    pDoc->m_pTemplate = this;
    // Counted only after the frame was created, so a refused frame uses up no number. Numbers are
    // not reused after a close: with the stem "Port", opening two, closing both and opening
    // another gives "Port3".
    pDoc->SetTitle(m_strBaseName + QString::number(++m_nUntitledCount));
    CView* pView = m_factories.makeView(*pDoc);
    // Returning here destroys the document and the frame through their unique_ptrs, but the
    // untitled number stays used.
    if (!pView)
        return nullptr;
    pView->m_pDocument = pDoc.get();
    pView->m_pFrame = pFrame.get();
    pDoc->m_views.push_back(pView);
    pFrame->m_pDocument = pDoc.get();
    pFrame->m_pView = pView;
    pFrame->InnerWindow()->setCentralWidget(pView->GetWidget());
    pFrame->setWindowTitle(VisibleText(pDoc->GetTitle()));
    pFrame->setWindowIcon(m_pMainFrame->windowIcon());
    // The title was set before this connection existed, which is why the caption is also set by
    // hand above. With the frame as context object the connection ends when the frame is
    // destroyed.
    QObject::connect(
        pDoc.get(), &CDocument::TitleChanged, pFrame.get(),
        [pShownFrame = pFrame.get()](const QString& strTitle) { pShownFrame->setWindowTitle(VisibleText(strTitle)); });
    QObject::connect(pDoc.get(), &CDocument::TitleChanged, m_pMainFrame, &CMdiFrame::UpdateFrameTitle);

    // addSubWindow makes the MDI area the frame's parent and owner, so the unique_ptr has to let
    // go first or the frame would be deleted twice.
    CMdiChildFrame* pShown = pFrame.release();
    m_pMainFrame->MdiArea()->addSubWindow(pShown);
    if (const QSize size = pShown->InitialSize(); !size.isEmpty())
        pShown->resize(size);
    // Taken before the move below, which leaves pDoc null.
    CDocument* pResult = pDoc.get();
    m_documents.push_back(std::move(pDoc));
    // Runs once document, view and frame are linked and the document is listed, and before the
    // window is shown, so the first display already has the view's initial state.
    pView->OnInitialUpdate();
    pShown->show();
    // The area places a new window on its own; keep it and its title bar inside.
    pShown->setGeometry(
        FitRectInArea(pShown->geometry(), m_pMainFrame->MdiArea()->viewport()->size(), pShown->minimumSizeHint()));
    m_pMainFrame->MdiArea()->setActiveSubWindow(pShown);
    pView->GetWidget()->setFocus();
    return pResult;
}

// Closing takes a document out of m_documents, which would invalidate a loop running over that
// vector, so the loop runs over a copy of plain pointers.
void CDocTemplate::CloseAllDocuments()
{
    // Each document once, even one whose close leaves it open.
    std::vector<CDocument*> documents;
    for (const auto& pDoc : m_documents)
        documents.push_back(pDoc.get());
    for (CDocument* pDoc : documents) {
        // Closing one document may have closed another. The pointer is only compared here, and
        // used only if the document is still listed.
        auto it = std::find_if(m_documents.begin(), m_documents.end(),
                               [pDoc](const std::unique_ptr<CDocument>& p) { return p.get() == pDoc; });
        if (it != m_documents.end())
            pDoc->CloseDocument();
    }
}

void CDocTemplate::RemoveDocument(CDocument* pDoc)
{
    auto it = std::find_if(m_documents.begin(), m_documents.end(),
                           [pDoc](const std::unique_ptr<CDocument>& p) { return p.get() == pDoc; });
    if (it == m_documents.end())
        return;
    // Without release() the erase would delete the document while its CloseDocument is still
    // running.
    it->release(); // the document deletes itself once its close is done
    m_documents.erase(it);
}

CDocTemplate& CDocTemplateList::Add(std::unique_ptr<CDocTemplate> pTemplate)
{
    m_templates.push_back(std::move(pTemplate));
    // The reference stays valid as the list grows, because the vector stores pointers and the
    // templates themselves do not move.
    return *m_templates.back();
}

CDocTemplate* CDocTemplateList::At(int nPosition) const
{
    if (nPosition < 0 || nPosition >= Count())
        return nullptr;
    return m_templates[std::size_t(nPosition)].get();
}

// Returns the first match if several templates share a resource id, and null if none has it.
CDocTemplate* CDocTemplateList::FindByResource(int nResourceId) const
{
    for (const auto& pTemplate : m_templates) {
        if (pTemplate->ResourceId() == nResourceId)
            return pTemplate.get();
    }
    return nullptr;
}

// Reaches only the templates added so far, so it has to be called after the last Add.
void CDocTemplateList::SetMainFrame(CMdiFrame* pFrame)
{
    for (const auto& pTemplate : m_templates)
        pTemplate->SetMainFrame(pFrame);
}

void CDocTemplateList::CloseAllDocuments()
{
    for (const auto& pTemplate : m_templates)
        pTemplate->CloseAllDocuments();
}
