#pragma once
// Repaints a widget no more often than the screen refreshes: the regions
// invalidated between two frames are joined and painted once.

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
    // nIntervalMs 0: the widget's screen's refresh rate.
    CScopeRepaint(QWidget& widget, int nIntervalMs);

    void Invalidate(const QRegion& region);
    void InvalidateAll();
    bool IsPending() const { return m_timer.isActive(); }

private:
    void Schedule();
    void Flush();

    QWidget& m_widget;
    int m_nIntervalMs;
    QTimer m_timer;
    QRegion m_region;
    bool m_bAll = false;
};
