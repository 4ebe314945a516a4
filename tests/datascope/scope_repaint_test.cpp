// SPDX-License-Identifier: GPL-3.0-or-later
// The repaint pace of a bare widget: a due change is painted in the same
// pass, sooner ones with the next due change or two paces later, and a
// following view that turns pages is painted at half its pace.

#include "datascope/scope_repaint.h"
#include "support/event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class CPaintedWidget final : public QWidget {
public:
    int m_nPaints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++m_nPaints; }
};

class CScopeRepaintTest : public ::testing::Test {
protected:
    static constexpr int kFrameMs = 150; // a follow pace of 150 ms, too
    void SetUp() override
    {
        m_widget.resize(200, 100);
        m_widget.show();
        DrainEvents();
        m_widget.m_nPaints = 0;
    }
    // The paints that the rest of this pass brings.
    int PaintsOfThisPass()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return m_widget.m_nPaints;
    }

    CPaintedWidget m_widget;
    CScopeRepaint m_repaint{m_widget, kFrameMs};
};

TEST_F(CScopeRepaintTest, ADueChangeIsPaintedInTheSamePassAndSoonerOnesJoinTheNext)
{
    m_repaint.Invalidate(QRect(0, 0, 10, 10));
    EXPECT_EQ(PaintsOfThisPass(), 1) << "the first change was not painted at once";
    QElapsedTimer sincePaint;
    sincePaint.start();
    m_repaint.Invalidate(QRect(20, 0, 10, 10));
    m_repaint.Invalidate(QRect(40, 0, 10, 10));
    EXPECT_EQ(PaintsOfThisPass(), 1) << "painted before the frame was due";
    // Nothing more comes: the two are painted together, two frames after
    // the last repaint at the latest.
    ASSERT_TRUE(WaitUntil([&] { return m_widget.m_nPaints > 1; }));
    EXPECT_GE(sincePaint.elapsed(), kFrameMs);
    PumpEvents(2 * kFrameMs);
    EXPECT_EQ(m_widget.m_nPaints, 2);
}

TEST_F(CScopeRepaintTest, AFollowingViewThatTurnsPagesIsPaintedAtHalfItsPace)
{
    m_repaint.InvalidateFollowing(10);
    ASSERT_EQ(PaintsOfThisPass(), 1);
    QElapsedTimer sincePaint;
    sincePaint.start();
    m_repaint.InvalidateFollowing(m_widget.height() + 1);
    PumpEvents(kFrameMs + 30);
    m_repaint.InvalidateFollowing(10);
    const bool bWithinHalfPace = sincePaint.elapsed() < 2 * kFrameMs;
    const int nPaints = PaintsOfThisPass();
    if (bWithinHalfPace) {
        EXPECT_EQ(nPaints, 1) << "a page turned and the view was painted at the full pace";
    }
    ASSERT_TRUE(WaitUntil([&] { return m_widget.m_nPaints > 1; }));
    EXPECT_GE(sincePaint.elapsed(), 2 * kFrameMs);
    // A slow scroll is painted at the full pace again.
    PumpEvents(kFrameMs + 10);
    m_repaint.InvalidateFollowing(10);
    EXPECT_EQ(PaintsOfThisPass(), 3);
}

} // namespace
