// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/group_bar_factory.h"

// The tree is made first because the bar takes it as its dialog and becomes its parent.
GroupBarWithTree CreateGroupBar(QMainWindow& frame, IDeviceSource& source, CGroupTreeDlg::TreeOpenHandler postTreeOpen)
{
    auto* pTree = new CGroupTreeDlg(source, std::move(postTreeOpen));
    auto* pBar = new CGroupBar(frame, pTree, QStringLiteral("GroupBar"));
    return {pBar, pTree};
}
