// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Makes the group bar with its group tree for the main frame, which docks
// it on the left and hands the tree to the device link.

#include "overview/group_bar.h"
#include "overview/group_tree_dlg.h"

struct GroupBarWithTree {
    CGroupBar* pBar = nullptr;
    CGroupTreeDlg* pTree = nullptr; // lives as long as the bar
};

GroupBarWithTree CreateGroupBar(QMainWindow& frame, IDeviceSource& source, CGroupTreeDlg::TreeOpenHandler postTreeOpen);
