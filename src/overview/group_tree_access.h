// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main frame needs of the group tree inside the group bar: the
// device calls of the device link, the selection the "Group Overview"
// command acts on, and the refresh behind "Refresh Group Tree".

#include "devlink/window_sinks.h"

#include <QByteArray>

class IGroupTree : public IGroupTreeSink {
public:
    // The selected item's text as bytes (a group name compares byte for
    // byte with the open overviews); empty when nothing is selected.
    virtual QByteArray SelectedText() const = 0;     // m_baSelected
    virtual TreeItemHandle SelectedItem() const = 0; // m_hSelected
    virtual TreeItemHandle RootItem() const = 0;     // m_hRoot
    virtual int ChildCount(TreeItemHandle hItem) const = 0;
    virtual void RefreshTree() = 0;
    // Selects the group's node; false when the tree has no such group.
    virtual bool SelectGroup(const QByteArray& group) = 0;
};

// The selection names a group with devices under a root that has children.
inline bool IsUsableGroupSelection(const IGroupTree& tree)
{
    const TreeItemHandle hSelected = tree.SelectedItem();
    return !tree.SelectedText().isEmpty() && hSelected && hSelected != tree.RootItem() && tree.ChildCount(hSelected) > 0
           && tree.ChildCount(tree.RootItem()) > 0;
}
