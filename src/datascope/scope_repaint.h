// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Repaints a widget no more often than the screen refreshes. A change that
// comes at least one frame after the last repaint is painted in the same pass
// of the event loop (after whatever else that pass brings), so new data costs
// no wake-up of its own; changes that come sooner are joined and painted with
// the first change that is due, or two frames after the last repaint at the
// latest.
//
// A view that scrolls because it follows new data is repainted whole, and
// less often: at high speeds it moves on with nearly every record, and a
// picture that scrolls by many rows per frame can be read no better for
// being painted at every frame. While it scrolls by more than its height
// between two repaints, every picture is a new page, and the pace halves.

#include <QElapsedTimer>
#include <QObject>
#include <QRegion>
#include <QTimer>

class QWidget;

// Milliseconds between two frames of a screen refreshing at dHz (60 Hz
// when the rate is unknown), at least 1.
int FrameIntervalMs(double dHz);

class CScopeRepaint : public QObject {
    Q_OBJECT
public:
    // The pace of the repaints of a following view.
    static constexpr int kFollowIntervalMs = 100;

    // nIntervalMs 0: the widget's screen's refresh rate.
    CScopeRepaint(QWidget& widget, int nIntervalMs);

    void Invalidate(const QRegion& region);
    void InvalidateAll();
    // The whole widget, at the follow pace; nScrolledPixels: how far the
    // view moved.
    void InvalidateFollowing(int nScrolledPixels);
    // A repaint of the whole widget is due.
    bool IsAllPending() const { return m_bAll; }

private:
    int FrameMs();
    int IntervalMs();
    void Schedule();
    void Flush();

    QWidget& m_widget;
    int m_nIntervalMs;
    int m_nScreenFrameMs = 0; // the screen's frame, asked again after each repaint; 0: not yet
    QTimer m_timer;
    QElapsedTimer m_sinceRepaint; // invalid until the first repaint
    bool m_bNow = false;          // the timer is set for this pass
    QRegion m_region;
    bool m_bAll = false;
    bool m_bFollowing = false;
    qint64 m_nFollowScroll = 0; // pixels scrolled while following since the last repaint
};
