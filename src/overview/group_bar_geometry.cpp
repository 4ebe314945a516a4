// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/group_bar_geometry.h"

#include <algorithm>

// Computes the bar's sizes, margins and rectangles from the docked side and fixed measures,
// keeping no state. The sizing edge lies opposite the frame border the bar is docked to, and
// ClientInsets and SizingEdgeRect must agree on that side or the edge would cover the dialog.
GroupBarSizes InitialGroupBarSizes(QSize dialog)
{
    // Across is 6 + 3 = 9: a dialog of 200 by 300 gives 200 by 309 docked top or bottom and 209 by
    // 300 docked left or right.
    const int nAcross = kEdgeWidth + kBorderWidth;
    return {dialog, QSize(dialog.width(), dialog.height() + nAcross), QSize(dialog.width() + nAcross, dialog.height())};
}

QMargins ClientInsets(DockSide side)
{
    // QMargins takes left, top, right, bottom.
    switch (side) {
    case DockSide::Top: return {kGripperWidth, kBorderWidth, kBorderWidth, kEdgeWidth};
    case DockSide::Bottom: return {kGripperWidth, kEdgeWidth, kBorderWidth, kBorderWidth};
    case DockSide::Left: return {kBorderWidth, kGripperWidth, kEdgeWidth, kBorderWidth};
    case DockSide::Right: return {kEdgeWidth, kGripperWidth, kBorderWidth, kBorderWidth};
    case DockSide::Floating: break;
    }
    return {};
}

QRect SizingEdgeRect(DockSide side, QSize window)
{
    const int w = window.width();
    const int h = window.height();
    switch (side) {
    case DockSide::Top: return {0, h - kEdgeWidth, w, kEdgeWidth};
    case DockSide::Bottom: return {0, 0, w, kEdgeWidth};
    case DockSide::Left: return {w - kEdgeWidth, 0, kEdgeWidth, h};
    case DockSide::Right: return {0, 0, kEdgeWidth, h};
    case DockSide::Floating: break;
    }
    return {};
}

GripperLayout LayoutGripper(DockSide side, QSize strip)
{
    GripperLayout layout;
    if (IsHorizontalSide(side)) {
        // Strip down the left: boxes at the top, grip lines below them.
        layout.closeBox = QRect(7, 10, 12, 12);
        layout.undockBox = layout.closeBox.translated(0, 13);
        // A QRect made from two points includes both, so the line is 3 pixels wide. In a strip
        // lower than 49 its height drops below 1 and Draw3dRect skips it.
        layout.gripLines[0] = QRect(QPoint(10, 38), QPoint(12, strip.height() - 11));
        layout.gripLines[1] = layout.gripLines[0].translated(4, 0);
    } else {
        // Strip along the top: boxes at the right end, grip lines before them.
        const int x1 = strip.width();
        // In a strip 200 wide the close box starts at 179, the undock box at 166, and the grip
        // lines end at 161.
        layout.closeBox = QRect(x1 - 21, 7, 11, 11);
        layout.undockBox = layout.closeBox.translated(-13, 0);
        layout.gripLines[0] = QRect(QPoint(10, 10), QPoint(x1 - 39, 12));
        layout.gripLines[1] = layout.gripLines[0].translated(0, 4);
    }
    return layout;
}

int EdgeDragSize(DockSide side, int nCurrent, int nFrameExtent, int nDelta)
{
    // Docked top or left, the edge is at the far side and a positive delta enlarges the bar: 200
    // with delta 30 gives 230. Docked bottom or right it gives 170.
    const bool bGrowsWithDelta = side == DockSide::Top || side == DockSide::Left;
    int nSize = bGrowsWithDelta ? nCurrent + nDelta : nCurrent - nDelta;
    nSize = std::min(nSize, nCurrent + nFrameExtent);
    // The minimum is applied last, so it wins over the upper limit.
    return std::max(nSize, kMinDockedSize);
}
