// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The group bar's measures: the sizes it starts with, where its gripper,
// boxes, sizing edge and borders sit for each docked side, and the rule an
// edge drag follows.

#include <QMargins>
#include <QRect>
#include <QSize>

enum class DockSide { Top, Bottom, Left, Right, Floating };

inline constexpr int kEdgeWidth = 6;
inline constexpr int kBorderWidth = 3;
inline constexpr int kGripperWidth = 20;
inline constexpr int kMinDockedSize = 32;

inline bool IsHorizontalSide(DockSide side)
{
    return side == DockSide::Top || side == DockSide::Bottom;
}
inline bool IsVerticalSide(DockSide side)
{
    return side == DockSide::Left || side == DockSide::Right;
}

struct GroupBarSizes {
    QSize floating;   // client size while floating
    QSize horizontal; // docked top or bottom: the height counts
    QSize vertical;   // docked left or right: the width counts
};
// From the hosted dialog's size: the edge and one border are added across.
GroupBarSizes InitialGroupBarSizes(QSize dialog);

// Where the client area lies inside the bar's window: the gripper strip,
// the sizing edge and the borders. Nothing while floating.
QMargins ClientInsets(DockSide side);
// The sizing edge in window coordinates; empty while floating.
QRect SizingEdgeRect(DockSide side, QSize window);

// The gripper strip's parts in its own coordinates (the strip runs along
// the top when docked left or right, down the left when docked top or
// bottom).
struct GripperLayout {
    QRect closeBox;
    QRect undockBox;
    QRect gripLines[2];
};
GripperLayout LayoutGripper(DockSide side, QSize strip);

// The size after an edge drag by nDelta pixels (along the moving axis,
// positive right or down): never above the current size plus the frame's
// extent on that axis, never below the minimum docked size.
int EdgeDragSize(DockSide side, int nCurrent, int nFrameExtent, int nDelta);
