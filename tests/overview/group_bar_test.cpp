// SPDX-License-Identifier: GPL-3.0-or-later
// The group bar in the main frame: its start place and size, the close box
// and View "Group Bar", the sizing edge and its limits, floating and docking.

#include "overview_fixture.h"

#include "mouse_input.h"
#include "overview/group_bar_parts.h"
#include "res/command_ids.h"
#include "shell/window_placement.h"
#include "support/event_wait.h"

#include <QAction>
#include <QMdiArea>
#include <QRubberBand>
#include <QToolButton>

namespace {

class CGroupBarTest : public COverviewFixture {
protected:
    void SetUp() override
    {
        COverviewFixture::SetUp();
        Frame().resize(900, 700);
        DrainEvents();
    }
    CGroupBarEdge& Edge() { return *Bar().Edge(); }
    // An edge drag by the offset from the edge's centre; bLoseMouse: another
    // window takes the mouse before the button comes up.
    void DragEdge(QPoint offset, bool bLoseMouse = false)
    {
        const QPoint start = Edge().rect().center();
        QTest::mousePress(&Edge(), Qt::LeftButton, {}, start);
        const QPoint end = start + offset;
        QMouseEvent move(QEvent::MouseMove, end, Edge().mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&Edge(), &move);
        m_bTrackerShown = Frame().findChild<QRubberBand*>(QStringLiteral("groupBarTracker"))->isVisible();
        QWidget other;
        if (bLoseMouse) {
            other.show();
            other.grabMouse();
        }
        QTest::mouseRelease(&Edge(), Qt::LeftButton, {}, end);
        if (bLoseMouse)
            other.releaseMouse();
        DrainEvents();
    }
    // Size of the dialog's area inside the bar's window.
    QSize ClientShortfall() { return Bar().size() - Bar().Dialog()->size(); }

    bool m_bTrackerShown = false;
};

TEST_F(CGroupBarTest, StartsDockedLeftSizedFromTheTree)
{
    EXPECT_EQ(Frame().dockWidgetArea(&Bar()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(Bar().Side(), DockSide::Left);
    EXPECT_EQ(Bar().Dialog(), &Tree());
    EXPECT_EQ(Bar().width(), Tree().sizeHint().width() + 9);
    EXPECT_EQ(ClientShortfall(), QSize(9, 23));
    // The gripper strip along the top with the boxes at its right end.
    const QRect strip = Bar().Gripper()->geometry();
    EXPECT_EQ(strip.topLeft(), QPoint(0, 0));
    EXPECT_EQ(strip.height(), 20);
    EXPECT_EQ(Bar().Gripper()->CloseBox()->geometry(), QRect(strip.width() - 21, 7, 11, 11));
    EXPECT_EQ(Bar().Gripper()->UndockBox()->geometry(), QRect(strip.width() - 34, 7, 11, 11));
    // The sizing edge along the inner side.
    EXPECT_EQ(Edge().mapTo(&Bar(), QPoint(0, 0)).x(), Bar().width() - 6);
    EXPECT_EQ(Edge().width(), 6);
    EXPECT_EQ(Edge().cursor().shape(), Qt::SizeHorCursor);
}

TEST_F(CGroupBarTest, CloseBoxHidesAndGroupBarShowsItAgainAsItWas)
{
    DragEdge(QPoint(60, 0));
    const int nWidth = Bar().width();
    ASSERT_TRUE(MenuAction(ID_GROUP_BAR)->isChecked());

    QTest::mouseClick(Bar().Gripper()->CloseBox(), Qt::LeftButton);
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_FALSE(MenuAction(ID_GROUP_BAR)->isChecked());

    MenuAction(ID_GROUP_BAR)->trigger();
    DrainEvents();
    EXPECT_TRUE(Bar().isVisible());
    EXPECT_TRUE(MenuAction(ID_GROUP_BAR)->isChecked());
    EXPECT_EQ(Frame().dockWidgetArea(&Bar()), Qt::LeftDockWidgetArea);
    EXPECT_FALSE(Bar().isFloating());
    EXPECT_EQ(Bar().width(), nWidth);
}

TEST_F(CGroupBarTest, EdgeDragResizesWithinTheLimits)
{
    const int nStart = Bar().width();
    DragEdge(QPoint(50, 0));
    EXPECT_TRUE(m_bTrackerShown);
    EXPECT_FALSE(Frame().findChild<QRubberBand*>(QStringLiteral("groupBarTracker"))->isVisible());
    EXPECT_EQ(Bar().width(), nStart + 50);

    DragEdge(QPoint(-2000, 0));
    EXPECT_EQ(Bar().width(), kMinDockedSize);
    EXPECT_EQ(Bar().Sizes().vertical.width(), kMinDockedSize);

    // Far beyond the frame: the bar ends inside it.
    DragEdge(QPoint(5000, 0));
    EXPECT_GT(Bar().width(), nStart + 50);
    EXPECT_LT(Bar().width(), Frame().width());
}

TEST_F(CGroupBarTest, TheSizingEdgeIsTheOnlyHandle)
{
    // Docked left or on top, the bar meets the MDI area with no frame
    // separator (a second handle) between them; its own edge still sizes it.
    for (Qt::DockWidgetArea area : {Qt::LeftDockWidgetArea, Qt::TopDockWidgetArea}) {
        Frame().addDockWidget(area, &Bar());
        DrainEvents();
        const QRect bar = Bar().geometry();
        const QRect mdi = Frame().MdiArea()->geometry();
        const bool bLeft = area == Qt::LeftDockWidgetArea;
        EXPECT_EQ(bLeft ? mdi.left() : mdi.top(), (bLeft ? bar.right() : bar.bottom()) + 1) << area;
        const QSize before = Bar().size();
        DragEdge(bLeft ? QPoint(40, 0) : QPoint(0, 40));
        EXPECT_EQ(Bar().size(), before + (bLeft ? QSize(40, 0) : QSize(0, 40))) << area;
    }
}

TEST_F(CGroupBarTest, LosingTheMouseDuringADragLeavesTheSize)
{
    const int nStart = Bar().width();
    DragEdge(QPoint(80, 0), true);
    EXPECT_TRUE(m_bTrackerShown);
    EXPECT_FALSE(Edge().IsTracking());
    EXPECT_FALSE(Frame().findChild<QRubberBand*>(QStringLiteral("groupBarTracker"))->isVisible());
    EXPECT_EQ(Bar().width(), nStart);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(CGroupBarTest, FloatsWithItsCaptionAndDocksAgain)
{
    QTest::mouseClick(Bar().Gripper()->UndockBox(), Qt::LeftButton);
    ASSERT_TRUE(Bar().isFloating());
    EXPECT_EQ(Bar().windowTitle(), QStringLiteral("GroupBar"));
    EXPECT_EQ(Bar().titleBarWidget(), nullptr); // the window system's caption
    EXPECT_EQ(Bar().Side(), DockSide::Floating);
    EXPECT_FALSE(Edge().isVisible());

    Bar().ToggleDocking();
    DrainEvents();
    ASSERT_FALSE(Bar().isFloating());
    EXPECT_EQ(Frame().dockWidgetArea(&Bar()), Qt::LeftDockWidgetArea);
    EXPECT_EQ(Bar().titleBarWidget(), Bar().Gripper());
    EXPECT_EQ(ClientShortfall(), QSize(9, 23));

    // A double click on the gripper floats it again.
    DoubleClickAt(Bar().Gripper(), QPoint(30, 10));
    EXPECT_TRUE(Bar().isFloating());
}

TEST_F(CGroupBarTest, DockedOnTopTheGripperRunsDownTheLeft)
{
    Frame().addDockWidget(Qt::TopDockWidgetArea, &Bar());
    DrainEvents();
    ASSERT_EQ(Bar().Side(), DockSide::Top);
    EXPECT_TRUE(Bar().features().testFlag(QDockWidget::DockWidgetVerticalTitleBar));
    EXPECT_EQ(Bar().height(), Tree().sizeHint().height() + 9);
    EXPECT_EQ(ClientShortfall(), QSize(23, 9));
    EXPECT_EQ(Bar().Gripper()->geometry().width(), 20);
    EXPECT_EQ(Bar().Gripper()->CloseBox()->geometry(), QRect(7, 10, 12, 12));
    EXPECT_EQ(Bar().Gripper()->UndockBox()->geometry(), QRect(7, 23, 12, 12));
    EXPECT_EQ(Edge().cursor().shape(), Qt::SizeVerCursor);
    EXPECT_EQ(Edge().height(), 6);

    const int nStart = Bar().height();
    DragEdge(QPoint(0, 40));
    EXPECT_EQ(Bar().height(), nStart + 40);
    DragEdge(QPoint(0, -2000));
    EXPECT_EQ(Bar().height(), kMinDockedSize);
}

} // namespace

namespace {

// The width the bar was dragged to is the width it has at the next start.
TEST_F(CGroupBarTest, TheDraggedWidthComesBackAtTheNextStart)
{
    const int nStart = Bar().width();
    DragEdge(QPoint(180, 0));
    const int nDragged = Bar().width();
    ASSERT_EQ(nDragged, nStart + 180);
    SaveWindowPlacement(Frame());

    m_pFrame->close();
    m_pFrame.reset();
    m_pFrame = std::make_unique<CMainFrame>(m_prompter, m_templates, m_hooks);
    ASSERT_TRUE(m_pFrame->Create());
    m_pFrame->show();
    DrainEvents();
    EXPECT_EQ(Bar().width(), nDragged);
    EXPECT_EQ(Bar().Sizes().vertical.width(), nDragged);
}

} // namespace
