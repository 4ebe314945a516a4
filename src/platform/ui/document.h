// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A document of the window framework: a title, the views that show it and
// the close that takes its windows down. Documents hold no file here.

#include "platform/ui/command_target.h"

#include <QObject>
#include <QString>
#include <vector>

class CDocTemplate;
class CView;

class CDocument : public QObject, public CCommandTarget {
    Q_OBJECT
public:
    CDocument();
    ~CDocument() override;

    const QString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const QString& strTitle);

    const std::vector<CView*>& Views() const { return m_views; }
    CView* FirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
    CDocTemplate* GetDocTemplate() const { return m_pTemplate; }

    // Closes every frame of the document. Each view's OnDestroy has run
    // when this returns; the objects themselves go once control is back in
    // the event loop, so a command of the closing window may call it.
    virtual void CloseDocument();
    bool IsClosing() const { return m_bClosing; }

Q_SIGNALS:
    void TitleChanged(const QString& strTitle);

private:
    friend class CDocTemplate;
    friend class CView;

    QString m_strTitle;
    std::vector<CView*> m_views;
    CDocTemplate* m_pTemplate = nullptr;
    bool m_bClosing = false;
};
