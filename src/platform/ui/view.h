// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A view: the widget inside a child frame that shows a document. A view
// class derives from a widget class and from CView.

#include "platform/ui/command_target.h"

class CDocument;
class CMdiChildFrame;
class QWidget;

class CView : public CCommandTarget {
public:
    ~CView() override;

    virtual QWidget* GetWidget() = 0;
    CDocument* GetDocument() const { return m_pDocument; }
    CMdiChildFrame* GetParentFrame() const { return m_pFrame; }

    // Once, after the view sits in its frame and before the frame shows.
    virtual void OnInitialUpdate() {}
    // Once, when the view's window goes: the place to clear links to it.
    virtual void OnDestroy() {}

    // Runs OnDestroy unless it already ran.
    void DestroyView();

private:
    friend class CDocTemplate;

    CDocument* m_pDocument = nullptr;
    CMdiChildFrame* m_pFrame = nullptr;
    bool m_bDestroyed = false;
};
