// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pieces the group bar draws around its dialog: the gripper strip with
// its close and undock boxes, and the sizing edge that resizes the docked bar.

#include "overview/group_bar_geometry.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QRubberBand;
class QToolButton;

// Draws a 3-D rectangle: highlight on top and left, shadow on bottom and right.
void Draw3dRect(class QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight);

class CGroupBarGripper final : public QWidget {
    Q_OBJECT
public:
    explicit CGroupBarGripper(QWidget* pParent = nullptr);

    void SetSide(DockSide side);
    QToolButton* CloseBox() const { return m_pClose; }
    QToolButton* UndockBox() const { return m_pUndock; }

    QSize sizeHint() const override { return {kGripperWidth, kGripperWidth}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

Q_SIGNALS:
    void CloseClicked();
    void UndockClicked();
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    // Presses and moves go on to the dock widget, which drags the bar.
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;

private:
    void PlaceBoxes();

    DockSide m_side = DockSide::Left;
    QToolButton* m_pClose;
    QToolButton* m_pUndock;
};

// The sizing edge: a press starts the drag, the tracker follows the mouse,
// the release reports how far it went. Losing the mouse to another window
// ends the drag without a report.
class CGroupBarEdge final : public QWidget {
    Q_OBJECT
public:
    // pTrackerHost: the window the tracker is drawn in (the main frame).
    CGroupBarEdge(QWidget* pTrackerHost, QWidget* pParent = nullptr);
    ~CGroupBarEdge() override;

    void SetSide(DockSide side);
    bool IsTracking() const { return m_bTracking; }

Q_SIGNALS:
    // nDelta: pixels along the moving axis, positive right or down.
    void DragAccepted(int nDelta);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    int AxisOf(const QPoint& global) const;
    void MoveTracker(const QPoint& global);
    void StopTracking(bool bAccept, const QPoint& global = {});

    DockSide m_side = DockSide::Left;
    QPointer<QWidget> m_pTrackerHost;
    QPointer<QRubberBand> m_pTracker; // a child of the tracker's window
    bool m_bTracking = false;
    QPoint m_ptDragStart;
    QRect m_trackerStart;
};
