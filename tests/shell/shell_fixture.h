// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main frame under test: real widgets, a scripted Prompter, a group tree
// played by the test and test windows behind the three templates.

#include "support/free_port.h"
#include "devlink/window_sinks.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"
#include "platform/ui/view.h"
#include "overview/group_tree_access.h"
#include "shell/main_frame.h"
#include "support/scripted_prompter.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <map>
#include <memory>

// A group tree whose nodes are plain tokens with child counts.
class CFakeGroupTree final : public IGroupTree {
public:
    struct Node {
        int nChildren = 0;
    };
    Node m_root{1};
    Node m_groupA{2};
    Node m_groupB{1};
    Node m_emptyGroup{0};
    Node m_device{0};

    void Select(const Node* pNode, const QByteArray& text)
    {
        m_pSelected = pNode;
        m_baSelectedText = text;
    }
    int RefreshCount() const { return m_nRefreshes; }

    QByteArray SelectedText() const override { return m_baSelectedText; }
    TreeItemHandle SelectedItem() const override { return m_pSelected; }
    TreeItemHandle RootItem() const override { return &m_root; }
    int ChildCount(TreeItemHandle hItem) const override
    {
        return hItem ? static_cast<const Node*>(hItem)->nChildren : 0;
    }
    void RefreshTree() override { ++m_nRefreshes; }
    bool SelectGroup(const QByteArray&) override { return false; }
    void AddDevice(DeviceKey) override {}
    void RemoveDevice(DeviceKey) override {}
    void MarkDisconnected(DeviceKey) override {}
    void DeleteDeviceNode(DeviceKey) override {}

private:
    const Node* m_pSelected = nullptr;
    QByteArray m_baSelectedText;
    int m_nRefreshes = 0;
};

// A document the device link can close.
class CTestDocument final : public CDocument, public IDeviceDocument {
public:
    void CloseDocument() override { CDocument::CloseDocument(); }
};

// A view that, like the overview list, gives up its group row when it goes.
class CTestView final : public QWidget, public CView {
public:
    explicit CTestView(int* pDestroyCount) : m_pDestroyCount(pDestroyCount) {}
    QWidget* GetWidget() override { return this; }
    void OnDestroy() override;

private:
    int* m_pDestroyCount;
};

class CShellFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes and creates the frame; bWithGroupBar: a group bar with the fake tree.
    CMainFrame& MakeFrame(bool bWithGroupBar = true);
    // The group bar hook makes a bar with the fake tree.
    void UseFakeGroupBar();
    CDocument* OpenTestDocument(int nPosition);
    // The frame's action of the command, with states refreshed.
    QAction* FrameAction(int nId);

    CScriptedPrompter m_prompter;
    CDocTemplateList m_templates;
    CFakeGroupTree m_tree;
    ShellHooks m_hooks;
    std::vector<int> m_portWindowSlots;
    int m_nViewsDestroyed = 0;
    std::unique_ptr<CMainFrame> m_pFrame;
};

// Deletes the objects whose deletion was deferred to the event loop.
void RunDeferredDeletes();
