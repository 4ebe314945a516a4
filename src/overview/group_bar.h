// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dockable, resizable side bar that holds the group tree: docked on the
// left at start, on any edge or floating ("GroupBar" as the floating
// caption), with a gripper strip carrying its own close and undock boxes, a
// sizing edge on the inner side and thin borders on the others.

#include "overview/group_bar_geometry.h"

#include <QDockWidget>

class CGroupBarEdge;
class CGroupBarGripper;
class QMainWindow;

class CGroupBar final : public QDockWidget {
    Q_OBJECT
public:
    // The bar takes the dialog as its child; frame is the window it docks in.
    CGroupBar(QMainWindow& frame, QWidget* pDialog, const QString& strTitle);

    DockSide Side() const { return m_side; }
    const GroupBarSizes& Sizes() const { return m_sizes; }
    QWidget* Dialog() const { return m_pDialog; }
    CGroupBarGripper* Gripper() const { return m_pGripper; }
    CGroupBarEdge* Edge() const { return m_pEdge; }

    // The edge drag's end: the new size by the rules, then the frame's layout.
    void ApplyEdgeDrag(int nDelta);
    void ToggleDocking();

protected:
    void resizeEvent(QResizeEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    class CBody;

    void OnDockLocationChanged(Qt::DockWidgetArea area);
    void OnTopLevelChanged(bool bFloating);
    void ApplyStoredSize();

    QMainWindow& m_frame;
    QWidget* m_pDialog;
    CGroupBarGripper* m_pGripper;
    CBody* m_pBody;
    CGroupBarEdge* m_pEdge;
    GroupBarSizes m_sizes;
    DockSide m_side = DockSide::Floating;
    bool m_bShownBefore = false;
};
