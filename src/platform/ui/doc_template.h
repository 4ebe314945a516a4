// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A document template: the factories of one kind of window (document,
// child frame, view) and the resource id of its menu. The application
// registers its templates in a fixed order; openers take them by position.

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class CDocument;
class CMdiChildFrame;
class CMdiFrame;
class CView;

struct DocTemplateFactories {
    std::function<std::unique_ptr<CDocument>()> makeDocument;
    std::function<std::unique_ptr<CMdiChildFrame>()> makeFrame;
    // The view's widget is handed to the frame, which owns it.
    std::function<CView*(CDocument&)> makeView;
};

class CDocTemplate {
public:
    // strDocString: the document strings, "title\ndocument name\n...".
    CDocTemplate(int nResourceId, const QString& strDocString, DocTemplateFactories factories);
    ~CDocTemplate();

    int ResourceId() const { return m_nResourceId; }
    // The untitled name's stem, the document name ("Port" gives "Port1", ...).
    QString BaseName() const { return m_strBaseName; }
    void SetFactories(DocTemplateFactories factories) { m_factories = std::move(factories); }
    void SetMainFrame(CMdiFrame* pFrame) { m_pMainFrame = pFrame; }

    // A new untitled document with its frame and view in the main frame's
    // MDI area, shown and active. Null (after "Failed to create empty
    // document." when a frame refused) when any part could not be made.
    CDocument* OpenNewDocument();

    const std::vector<std::unique_ptr<CDocument>>& Documents() const { return m_documents; }
    void CloseAllDocuments();

private:
    friend class CDocument;
    void RemoveDocument(CDocument* pDoc);

    int m_nResourceId;
    QString m_strBaseName;
    DocTemplateFactories m_factories;
    CMdiFrame* m_pMainFrame = nullptr;
    int m_nUntitledCount = 0;
    std::vector<std::unique_ptr<CDocument>> m_documents;
};

// The registered templates in their order (position 0 first).
class CDocTemplateList {
public:
    CDocTemplate& Add(std::unique_ptr<CDocTemplate> pTemplate);
    int Count() const { return int(m_templates.size()); }
    CDocTemplate* At(int nPosition) const;
    CDocTemplate* FindByResource(int nResourceId) const;
    void SetMainFrame(CMdiFrame* pFrame);
    void CloseAllDocuments();

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};
