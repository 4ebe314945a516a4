// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/group_bar.h"

#include "overview/group_bar_parts.h"

#include <QMainWindow>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QTimer>
#include <utility>

// The client area: the dialog inside the borders, the sizing edge on the
// inner side.
class CGroupBar::CBody final : public QWidget {
public:
    CBody(CGroupBar& bar, QWidget* pDialog, CGroupBarEdge* pEdge) : m_bar(bar), m_pDialog(pDialog), m_pEdge(pEdge)
    {
        setObjectName(QStringLiteral("groupBarBody"));
        pDialog->setParent(this);
        pEdge->setParent(this);
        setMinimumSize(0, 0);
    }

    void SetSide(DockSide side)
    {
        m_side = side;
        m_pEdge->setVisible(side != DockSide::Floating);
        Place();
    }

    QSize sizeHint() const override
    {
        const QMargins insets = BodyInsets();
        return m_pDialog->sizeHint().grownBy(insets);
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent*) override { Place(); }
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override
    {
        pEvent->accept();
        m_bar.ToggleDocking();
    }

private:
    // The window's insets without the gripper strip, which is the title bar.
    QMargins BodyInsets() const
    {
        QMargins insets = ClientInsets(m_side);
        if (IsHorizontalSide(m_side))
            insets.setLeft(0);
        else if (IsVerticalSide(m_side))
            insets.setTop(0);
        return insets;
    }

    void Place()
    {
        m_pDialog->setGeometry(rect().marginsRemoved(BodyInsets()));
        QRect edge = SizingEdgeRect(m_side, size());
        m_pEdge->setGeometry(edge);
    }

    CGroupBar& m_bar;
    QWidget* m_pDialog;
    CGroupBarEdge* m_pEdge;
    DockSide m_side = DockSide::Floating;
};

namespace {

// The bar's sizing edge is its one handle: the frame's own separator beside
// the dock areas gets no width, so there is nothing there to see or drag.
class CNoDockSeparatorStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* pOption, const QWidget* pWidget) const override
    {
        if (metric == PM_DockWidgetSeparatorExtent)
            return 0;
        return QProxyStyle::pixelMetric(metric, pOption, pWidget);
    }
};

DockSide SideOf(Qt::DockWidgetArea area)
{
    switch (area) {
    case Qt::TopDockWidgetArea: return DockSide::Top;
    case Qt::BottomDockWidgetArea: return DockSide::Bottom;
    case Qt::LeftDockWidgetArea: return DockSide::Left;
    case Qt::RightDockWidgetArea: return DockSide::Right;
    default: return DockSide::Floating;
    }
}

} // namespace

CGroupBar::CGroupBar(QMainWindow& frame, QWidget* pDialog, const QString& strTitle)
    : QDockWidget(strTitle, &frame),
      m_frame(frame),
      m_pDialog(pDialog),
      m_pGripper(new CGroupBarGripper(this)),
      m_pEdge(new CGroupBarEdge(&frame)),
      m_sizes(InitialGroupBarSizes(pDialog->sizeHint()))
{
    setObjectName(QStringLiteral("groupBar"));
    // Only the frame's own metrics change; its children keep their style.
    auto* pFrameStyle = new CNoDockSeparatorStyle;
    pFrameStyle->setParent(&frame);
    frame.setStyle(pFrameStyle);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    setFeatures(DockWidgetClosable | DockWidgetMovable | DockWidgetFloatable);
    setMinimumSize(kMinDockedSize, kMinDockedSize);
    m_pBody = new CBody(*this, pDialog, m_pEdge);
    setWidget(m_pBody);
    setTitleBarWidget(m_pGripper);

    connect(m_pGripper, &CGroupBarGripper::CloseClicked, this, &QWidget::hide);
    connect(m_pGripper, &CGroupBarGripper::UndockClicked, this, [this] { setFloating(true); });
    connect(m_pGripper, &CGroupBarGripper::DoubleClicked, this, &CGroupBar::ToggleDocking);
    connect(m_pEdge, &CGroupBarEdge::DragAccepted, this, &CGroupBar::ApplyEdgeDrag);
    connect(this, &QDockWidget::dockLocationChanged, this, &CGroupBar::OnDockLocationChanged);
    connect(this, &QDockWidget::topLevelChanged, this, &CGroupBar::OnTopLevelChanged);
}

void CGroupBar::ToggleDocking()
{
    setFloating(!isFloating());
}

void CGroupBar::OnDockLocationChanged(Qt::DockWidgetArea area)
{
    const DockSide before = m_side;
    m_side = isFloating() ? DockSide::Floating : SideOf(area);
    // The gripper strip runs down the left of a bar docked top or bottom.
    setFeatures(IsHorizontalSide(m_side) ? features() | DockWidgetVerticalTitleBar
                                         : features() & ~DockWidgetVerticalTitleBar);
    m_pGripper->SetSide(m_side);
    m_pEdge->SetSide(m_side);
    m_pBody->SetSide(m_side);
    // Restoring the frame's saved state names the same side again: the
    // size it restored stands.
    if (m_side != before)
        ApplyStoredSize();
}

void CGroupBar::OnTopLevelChanged(bool bFloating)
{
    if (bFloating) {
        // Floating, the window system's caption shows the title.
        setTitleBarWidget(nullptr);
        m_pGripper->hide();
        m_side = DockSide::Floating;
        m_pEdge->SetSide(m_side);
        m_pBody->SetSide(m_side);
        resize(m_sizes.floating);
    } else {
        setTitleBarWidget(m_pGripper);
        m_pGripper->show();
        OnDockLocationChanged(m_frame.dockWidgetArea(this));
    }
}

void CGroupBar::ApplyStoredSize()
{
    if (IsVerticalSide(m_side))
        m_frame.resizeDocks({this}, {m_sizes.vertical.width()}, Qt::Horizontal);
    else if (IsHorizontalSide(m_side))
        m_frame.resizeDocks({this}, {m_sizes.horizontal.height()}, Qt::Vertical);
}

void CGroupBar::ApplyEdgeDrag(int nDelta)
{
    if (IsVerticalSide(m_side)) {
        const int nWidth = EdgeDragSize(m_side, m_sizes.vertical.width(), m_frame.width(), nDelta);
        m_sizes.vertical.setWidth(nWidth);
    } else if (IsHorizontalSide(m_side)) {
        const int nHeight = EdgeDragSize(m_side, m_sizes.horizontal.height(), m_frame.height(), nDelta);
        m_sizes.horizontal.setHeight(nHeight);
    } else {
        return;
    }
    ApplyStoredSize();
}

void CGroupBar::resizeEvent(QResizeEvent* pEvent)
{
    QDockWidget::resizeEvent(pEvent);
    // The frame's own layout may size the bar too (the window grows, a
    // neighbour moves); the stored sizes follow what is shown.
    if (!isVisible() || m_pEdge->IsTracking())
        return;
    if (IsVerticalSide(m_side))
        m_sizes.vertical.setWidth(width());
    else if (IsHorizontalSide(m_side))
        m_sizes.horizontal.setHeight(height());
    else if (m_side == DockSide::Floating && isFloating() && widget())
        m_sizes.floating = widget()->size();
}

void CGroupBar::showEvent(QShowEvent* pEvent)
{
    QDockWidget::showEvent(pEvent);
    // The first time, the frame has laid the bar out as its saved state
    // says: that size is the bar's from now on. Shown again after the close
    // box: the place and the size it had.
    const bool bFirst = !std::exchange(m_bShownBefore, true);
    QTimer::singleShot(0, this, [this, bFirst] {
        if (!bFirst)
            ApplyStoredSize();
        else if (IsVerticalSide(m_side))
            m_sizes.vertical.setWidth(width());
        else if (IsHorizontalSide(m_side))
            m_sizes.horizontal.setHeight(height());
    });
}
