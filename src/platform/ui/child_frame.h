// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An MDI child frame: a sub-window of the main frame's MDI area holding a
// main window of its own, so that a child can carry dockable toolbars.
// Closing it closes its document.

#include "platform/ui/command_actions.h"
#include "platform/ui/command_target.h"

#include <QMdiSubWindow>

class CDocument;
class CMdiFrame;
class CView;
class QMainWindow;

class CMdiChildFrame : public QMdiSubWindow, public CCommandTarget {
    Q_OBJECT
public:
    CMdiChildFrame();
    ~CMdiChildFrame() override;

    // Called by the template after the view sits in the frame; false fails
    // the creation (no window is made). Toolbars are built here.
    virtual bool OnCreate() { return true; }
    // Size of the frame when it first shows; empty: the MDI area chooses.
    virtual QSize InitialSize() const { return {}; }

    QMainWindow* InnerWindow() const { return m_pInner; }
    CMdiFrame* GetMainFrame() const { return m_pMainFrame; }
    CDocument* GetDocument() const { return m_pDocument; }
    CView* GetActiveView() const { return m_pView; }

    // The frame's own toolbar actions, routed view, document, this frame,
    // main frame, application.
    CCommandActions& Actions() { return *m_pActions; }
    std::vector<CCommandTarget*> CommandChain();

    // Takes the frame out of the MDI area; it is deleted later.
    void DiscardFrame();

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    friend class CDocTemplate;

    QMainWindow* m_pInner;
    CCommandActions* m_pActions = nullptr;
    CMdiFrame* m_pMainFrame = nullptr;
    CDocument* m_pDocument = nullptr;
    CView* m_pView = nullptr;
    bool m_bDiscarded = false;
};
