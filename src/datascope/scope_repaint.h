// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Repaints a widget no more often than the screen refreshes: the regions
// invalidated between two frames are joined and painted once. A view that
// scrolls because it follows new data is repainted whole, and less often:
// at high speeds it moves on with nearly every record, and a picture that
// scrolls by many rows per frame can be read no better for being painted
// at every frame.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QTimer>

class QWidget;

// Milliseconds between two frames of a screen refreshing at dHz (60 Hz
// when the rate is unknown), at least 1.
int FrameIntervalMs(double dHz);

class CScopeRepaint : public QObject {
    Q_OBJECT
public:
    // The pace of the repaints of a following view and of held widgets.
    static constexpr int kFollowIntervalMs = 100;

    // nIntervalMs 0: the widget's screen's refresh rate.
    CScopeRepaint(QWidget& widget, int nIntervalMs);

    void Invalidate(const QRegion& region);
    void InvalidateAll();
    // The whole widget, at the follow pace.
    void InvalidateFollowing();
    // Holds back the repaints of another widget that changes with the new
    // bytes (the scroll bar while it follows them) to the follow pace.
    void HoldUpdatesOf(QWidget& widget);
    // A repaint of the whole widget is due.
    bool IsAllPending() const { return m_bAll; }

private:
    void Schedule();
    void Flush();
    void FlushFollowing();

    QWidget& m_widget;
    int m_nIntervalMs;
    QTimer m_timer;
    QTimer m_followTimer;
    QRegion m_region;
    bool m_bAll = false;
    bool m_bFollowing = false;
    QList<QPointer<QWidget>> m_held;
};
