// SPDX-License-Identifier: GPL-3.0-or-later
// The group bar's measures: start sizes, client insets, boxes and the
// edge-drag rule.

#include "overview/group_bar_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(GroupBarGeometry, StartSizesAddEdgeAndBorderAcross)
{
    const GroupBarSizes sizes = InitialGroupBarSizes(QSize(236, 190));
    EXPECT_EQ(sizes.floating, QSize(236, 190));
    EXPECT_EQ(sizes.horizontal, QSize(236, 199));
    EXPECT_EQ(sizes.vertical, QSize(245, 190));
}

TEST(GroupBarGeometry, ClientAreaInsideTheWindowBySide)
{
    const QSize window(300, 400);
    struct Case {
        DockSide side;
        int nNarrower;
        int nLower;
        QRect edge;
    };
    const Case cases[] = {
        {DockSide::Left, 9, 23, QRect(294, 0, 6, 400)},
        {DockSide::Right, 9, 23, QRect(0, 0, 6, 400)},
        {DockSide::Top, 23, 9, QRect(0, 394, 300, 6)},
        {DockSide::Bottom, 23, 9, QRect(0, 0, 300, 6)},
        {DockSide::Floating, 0, 0, QRect()},
    };
    for (const Case& c : cases) {
        const QRect client = QRect(QPoint(0, 0), window).marginsRemoved(ClientInsets(c.side));
        EXPECT_EQ(window.width() - client.width(), c.nNarrower) << int(c.side);
        EXPECT_EQ(window.height() - client.height(), c.nLower) << int(c.side);
        EXPECT_EQ(SizingEdgeRect(c.side, window), c.edge) << int(c.side);
    }
}

TEST(GroupBarGeometry, BoxesOfTheGripperStrip)
{
    // Docked left or right the strip runs along the top.
    const GripperLayout top = LayoutGripper(DockSide::Left, QSize(245, 20));
    EXPECT_EQ(top.closeBox, QRect(224, 7, 11, 11));
    EXPECT_EQ(top.undockBox, QRect(211, 7, 11, 11));
    EXPECT_EQ(top.gripLines[0], QRect(QPoint(10, 10), QPoint(206, 12)));
    EXPECT_EQ(top.gripLines[1], QRect(QPoint(10, 14), QPoint(206, 16)));
    // Docked top or bottom it runs down the left.
    const GripperLayout left = LayoutGripper(DockSide::Bottom, QSize(20, 199));
    EXPECT_EQ(left.closeBox, QRect(7, 10, 12, 12));
    EXPECT_EQ(left.undockBox, QRect(7, 23, 12, 12));
    EXPECT_EQ(left.gripLines[0], QRect(QPoint(10, 38), QPoint(12, 188)));
    EXPECT_EQ(left.gripLines[1], QRect(QPoint(14, 38), QPoint(16, 188)));
}

TEST(GroupBarGeometry, EdgeDragIsClampedToMinimumAndFrame)
{
    struct Case {
        DockSide side;
        int nCurrent;
        int nFrame;
        int nDelta;
        int nExpected;
    };
    const Case cases[] = {
        {DockSide::Left, 245, 800, 40, 285},    // the edge on the right moves right: wider
        {DockSide::Right, 245, 800, 40, 205},   // the edge on the left moves right: narrower
        {DockSide::Top, 199, 600, -50, 149},    // the edge at the bottom moves up: lower
        {DockSide::Bottom, 199, 600, -50, 249}, // the edge at the top moves up: higher
        {DockSide::Left, 245, 800, -500, 32},   // never below 32
        {DockSide::Bottom, 199, 600, 300, 32},
        {DockSide::Left, 245, 800, 5000, 1045}, // never above current plus the frame
        {DockSide::Top, 199, 600, 5000, 799},
        {DockSide::Left, 20, 800, 0, 32}, // a bar below the minimum comes up to it
    };
    for (const Case& c : cases)
        EXPECT_EQ(EdgeDragSize(c.side, c.nCurrent, c.nFrame, c.nDelta), c.nExpected) << int(c.side) << " " << c.nDelta;
}

} // namespace
