// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The multi-document main frame of the window framework: a main window
// around an MDI area. It routes commands (active view, its document, the
// child frame, this frame, the application), switches the menu bar to the
// active child's template menu and refreshes command states when a menu
// opens and on a short idle timer.

#include "platform/ui/command_actions.h"
#include "platform/ui/command_table.h"
#include "platform/ui/command_target.h"

#include <QMainWindow>
#include <QTimer>

class CDocTemplateList;
class CMdiChildFrame;
class CPrompter;
class QMdiArea;
class QMenu;
class QMdiSubWindow;

class CMdiFrame : public QMainWindow, public CCommandTarget {
    Q_OBJECT
public:
    static constexpr int kIdleUpdateMs = 200;

    struct Resources {
        std::span<const CommandInfo> commands;
        std::span<const MenuTable> menus;
        int nFrameMenuId;    // the menu while no child is active
        QString strAppTitle; // shown before the active document's title
        // The popup holding this command also lists the open windows.
        int nWindowMenuCommand = 0;
    };

    // Cascade never makes a window narrower or lower than this.
    static constexpr QSize kMinCascadeSize{360, 220};

    CMdiFrame(CPrompter& prompter, CDocTemplateList& templates, Resources resources, QWidget* pParent = nullptr);
    ~CMdiFrame() override;

    CPrompter& Prompter() const { return m_prompter; }
    CDocTemplateList& Templates() const { return m_templates; }
    std::span<const CommandInfo> CommandTable() const { return m_resources.commands; }
    QMdiArea* MdiArea() const { return m_pMdiArea; }
    CCommandActions& Actions() { return *m_pActions; }

    void SetApplicationTarget(CCommandTarget* pApp) { m_pApp = pApp; }
    CCommandTarget* ApplicationTarget() const { return m_pApp; }

    CMdiChildFrame* ActiveChildFrame() const;
    std::vector<CCommandTarget*> CommandChain();
    // The menu id now on the menu bar.
    int CurrentMenuId() const { return m_nMenuId; }

    // States of every action of this frame and of every child frame.
    void UpdateCommandStates();
    // Brings a child frame to the top and activates it.
    void ActivateChildFrame(CMdiChildFrame* pFrame);
    // Closes every document of every template.
    void CloseAllDocuments();
    // Moves minimised children into a row along the bottom of the MDI area.
    void ArrangeIcons();
    // Overlaps the children that are not minimised from the top left, the
    // active one on top, each at least kMinCascadeSize (or its own minimum).
    void CascadeWindows();
    void UpdateFrameTitle();

protected:
    // Runs on the idle timer before the command states are refreshed.
    virtual void OnIdle() {}
    // Windows of the frame outside the MDI area that the Window menu lists
    // after the child windows (shown ones only).
    virtual QList<QWidget*> ListedToolWindows() const { return {}; }
    void closeEvent(QCloseEvent* pEvent) override;
    // Builds the frame's own menu bar. Not done at construction: a frame
    // that serves a port first (the console's) builds its menus after it
    // listens, so that devices are not kept waiting for them.
    void ShowFrameMenu() { ShowMenu(m_resources.nFrameMenuId); }

private:
    void OnSubWindowActivated(QMdiSubWindow* pWindow);
    void ShowMenu(int nMenuId);
    // The open windows below the Window popup's commands, the active one checked.
    void FillWindowList(QMenu& menu);

    CPrompter& m_prompter;
    CDocTemplateList& m_templates;
    Resources m_resources;
    QMdiArea* m_pMdiArea;
    CCommandActions* m_pActions;
    CCommandTarget* m_pApp = nullptr;
    QTimer m_idleTimer;
    int m_nMenuId = 0;
};
