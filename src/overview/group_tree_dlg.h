// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The group tree inside the group bar: the root "Groups", below it a node
// per group name in order of first appearance, below each group a node per
// device in order of arrival. The device source reports devices to it; the
// main frame reads its selection for "Group Overview".

#include "overview/device_actions.h"
#include "overview/group_tree_access.h"
#include "platform/ui/image_list.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>

class IDeviceSource;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

enum TreeImage { kTreeImageRoot, kTreeImageGroup, kTreeImageGroupOpen, kTreeImageDevice, kTreeImageDeviceLost };

class CGroupTreeDlg final : public QDialog, public IGroupTree {
    Q_OBJECT
public:
    // Receives WM_TREE_OPEN's item: null for the selected group, else a node.
    using TreeOpenHandler = std::function<void(TreeItemHandle hItem)>;

    CGroupTreeDlg(IDeviceSource& source, TreeOpenHandler postTreeOpen, QWidget* pParent = nullptr);
    ~CGroupTreeDlg() override;

    // A device that has a node already keeps it, moved to its group when the
    // group changed, so a repeated DeviceInfo never adds a second node. The
    // node shows a reporting device; a source marks one that is not.
    void AddDevice(DeviceKey key) override;
    void RemoveDevice(DeviceKey key) override;
    void MarkDisconnected(DeviceKey key) override;
    void DeleteDeviceNode(DeviceKey key) override;

    QByteArray SelectedText() const override { return m_baSelected; }
    TreeItemHandle SelectedItem() const override { return m_hSelected; }
    TreeItemHandle RootItem() const override { return m_hRoot; }
    int ChildCount(TreeItemHandle hItem) const override;
    // Drops the nodes of devices whose connection is down (and the devices,
    // where the source can), then every group left without devices.
    void RefreshTree() override;
    bool SelectGroup(const QByteArray& group) override;

    // What the context menu does for the selected devices; without it the
    // tree has no context menu.
    void SetDeviceActions(DeviceActionHost host);
    // The MACs of the selected device nodes, a selected group standing for
    // its devices and the root for all of them, in tree order.
    QList<QByteArray> SelectedMacs() const;
    // The context menu for the selection, at a point on the screen.
    void ShowContextMenu(const QPoint& globalPos);

    QTreeWidget* TreeControl() const { return m_pTree; }
    // Above the tree: shows only the devices whose name, location, IP or
    // MAC address or model contains the text, and their groups.
    QLineEdit* FilterBox() const { return m_pFilterBox; }
    // Null for a handle that names no node (any more).
    QTreeWidgetItem* ItemFromHandle(TreeItemHandle hItem) const;
    TreeItemHandle HandleOf(const QTreeWidgetItem* pItem) const;
    int ItemImage(TreeItemHandle hItem) const;
    // A group node's "(connected/total)"; empty for other nodes.
    QString CountText(TreeItemHandle hItem) const;

    // The template's 118 by 95 dialog units.
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    QTreeWidgetItem* NewItem(QTreeWidgetItem* pParent, const QByteArray& text, int nImage);
    void SetItemImage(QTreeWidgetItem* pItem, int nImage);
    QTreeWidgetItem* FindGroup(const QByteArray& group) const;
    // Deletes the node and its children, and forgets their handles.
    void DeleteItem(QTreeWidgetItem* pItem);
    // Deletes the node and, when that empties it, its group node; returns
    // the group node that stays, or null.
    QTreeWidgetItem* DeleteWithEmptyGroup(QTreeWidgetItem* pDevice);
    // A group node's "(connected/total)" of its device nodes, and the filter
    // on them: for the group a change touched, or for every group.
    void UpdateGroup(QTreeWidgetItem* pGroup);
    void UpdateGroupCounts();
    void ApplyFilter();
    void FilterGroup(QTreeWidgetItem* pGroup, const QString& strFilter);
    bool DeviceMatchesFilter(const QTreeWidgetItem* pDevice) const;
    void OnCurrentChanged(QTreeWidgetItem* pCurrent);
    // After a deletion: the selection is the tree's current item.
    void TakeSelectionFromCurrent();
    void OnExpandedChanged(QTreeWidgetItem* pItem, bool bExpanded);
    void OnDoubleClick();
    // The device a node stands for; invalid when none does (any more).
    DeviceKey KeyOfNode(const QTreeWidgetItem* pDevice) const;
    QByteArray MacOfNode(const QTreeWidgetItem* pDevice) const;
    // The selected devices as text lines for the clipboard.
    QString SelectedDevicesText() const;

    QByteArray m_baSelected;
    TreeItemHandle m_hSelected = nullptr;
    TreeItemHandle m_hRoot = nullptr;
    CImageList m_images;
    QLineEdit* m_pFilterBox;
    QTreeWidget* m_pTree;
    IDeviceSource& m_source;
    TreeOpenHandler m_postTreeOpen;
    // Handles are numbers never given twice, so a stale handle (a posted
    // double click, a slot's old link) can never name a newer node.
    quintptr m_nLastHandle = 0;
    // The node of each handle: thousands of devices are found without a walk.
    QHash<quintptr, QTreeWidgetItem*> m_itemOfHandle;
    std::unique_ptr<CDeviceActions> m_pActions;
};
