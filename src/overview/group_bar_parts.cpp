// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/group_bar_parts.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStyle>
#include <QToolButton>

// Paints and drives the two parts of the bar that the user handles: the gripper strip with its
// boxes, and the sizing edge. Both only signal what was done and leave docking and resizing to the
// receiver. The gripper takes its boxes and its painted lines from the same LayoutGripper call, so
// they fit together. The edge runs a drag from press through moves to StopTracking, moving a
// rubber band meanwhile; the bar's size is touched only after DragAccepted.
void Draw3dRect(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight)
{
    if (rect.width() < 1 || rect.height() < 1)
        return;
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

namespace {

QToolButton* NewBox(QWidget* pParent, const QString& strName, const QString& strAccessible,
                    QStyle::StandardPixmap pixmap)
{
    auto* pBox = new QToolButton(pParent);
    pBox->setObjectName(strName);
    // An icon alone says nothing to a screen reader.
    pBox->setAccessibleName(strAccessible);
    pBox->setToolTip(strAccessible);
    pBox->setIcon(pParent->style()->standardIcon(pixmap, nullptr, pParent));
    pBox->setIconSize(QSize(8, 8));
    // A click on a box leaves the keyboard focus where it was.
    pBox->setFocusPolicy(Qt::NoFocus);
    return pBox;
}

} // namespace

CGroupBarGripper::CGroupBarGripper(QWidget* pParent)
    : QWidget(pParent),
      m_pClose(NewBox(this, QStringLiteral("groupBarClose"), QStringLiteral("Close the group bar"),
                      QStyle::SP_TitleBarCloseButton)),
      m_pUndock(NewBox(this, QStringLiteral("groupBarUndock"), QStringLiteral("Float the group bar"),
                       QStyle::SP_TitleBarMaxButton))
{
    setObjectName(QStringLiteral("groupBarGripper"));
    connect(m_pClose, &QToolButton::clicked, this, &CGroupBarGripper::CloseClicked);
    connect(m_pUndock, &QToolButton::clicked, this, &CGroupBarGripper::UndockClicked);
    PlaceBoxes();
}

void CGroupBarGripper::SetSide(DockSide side)
{
    m_side = side;
    // A new side need not change the strip's size, so a resize event cannot be relied on to move
    // the boxes.
    PlaceBoxes();
    update();
}

void CGroupBarGripper::PlaceBoxes()
{
    const GripperLayout layout = LayoutGripper(m_side, size());
    m_pClose->setGeometry(layout.closeBox);
    m_pUndock->setGeometry(layout.undockBox);
}

void CGroupBarGripper::resizeEvent(QResizeEvent*)
{
    PlaceBoxes();
}

void CGroupBarGripper::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    const GripperLayout layout = LayoutGripper(m_side, size());
    for (const QRect& line : layout.gripLines)
        Draw3dRect(painter, line, colours.color(QPalette::Light), colours.color(QPalette::Dark));
}

void CGroupBarGripper::mouseDoubleClickEvent(QMouseEvent* pEvent)
{
    // An ignored mouse event would go on to the parent widget.
    pEvent->accept();
    Q_EMIT DoubleClicked();
}

CGroupBarEdge::CGroupBarEdge(QWidget* pTrackerHost, QWidget* pParent) : QWidget(pParent), m_pTrackerHost(pTrackerHost)
{
    setObjectName(QStringLiteral("groupBarEdge"));
    SetSide(DockSide::Left);
}

CGroupBarEdge::~CGroupBarEdge()
{
    if (m_bTracking)
        qApp->removeEventFilter(this);
    // The band is a child of the host window, so it would not go with the edge by itself.
    delete m_pTracker;
}

void CGroupBarEdge::SetSide(DockSide side)
{
    // A drag measured along the old axis means nothing on the new side; it is dropped without a
    // signal.
    if (m_bTracking)
        StopTracking(false);
    m_side = side;
    setCursor(IsHorizontalSide(side) ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    update();
}

void CGroupBarEdge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Draw3dRect(painter, rect(), palette().color(QPalette::Light), palette().color(QPalette::Dark));
}

int CGroupBarEdge::AxisOf(const QPoint& global) const
{
    return IsHorizontalSide(m_side) ? global.y() : global.x();
}

void CGroupBarEdge::mousePressEvent(QMouseEvent* pEvent)
{
    // A second button pressed during a drag must not start it again, and a floating bar has no
    // edge to size.
    if (pEvent->button() != Qt::LeftButton || m_bTracking || m_side == DockSide::Floating || !m_pTrackerHost) {
        QWidget::mousePressEvent(pEvent);
        return;
    }
    m_bTracking = true;
    // Deltas count from the middle of the edge, not from the point pressed. The origin is kept in
    // screen coordinates, which MoveTracker and StopTracking use too.
    m_ptDragStart = mapToGlobal(rect().center());
    QRect tracker = rect();
    if (IsVerticalSide(m_side))
        tracker.setBottom(tracker.bottom() - 4);
    // The band lives in the host window, so its place is converted through screen coordinates,
    // whatever widgets lie between the two.
    m_trackerStart = QRect(m_pTrackerHost->mapFromGlobal(mapToGlobal(tracker.topLeft())), tracker.size());
    // The first drag makes the band; later ones show it again.
    if (!m_pTracker)
        m_pTracker = new QRubberBand(QRubberBand::Line, m_pTrackerHost);
    m_pTracker->setObjectName(QStringLiteral("groupBarTracker"));
    m_pTracker->setGeometry(m_trackerStart.adjusted(1, 1, -1, -1));
    m_pTracker->show();
    // The grab brings moves and the release here even when the pointer is far off the narrow edge.
    // The filter on the application sees events of other widgets too, which is how the loss of the
    // grab is noticed.
    grabMouse();
    qApp->installEventFilter(this);
    pEvent->accept();
}

void CGroupBarEdge::MoveTracker(const QPoint& global)
{
    // Each position is worked out from the start rectangle, not from the last one, so missed moves
    // add no error. Movement across the axis is ignored.
    const int nDelta = AxisOf(global) - AxisOf(m_ptDragStart);
    const QRect moved = IsHorizontalSide(m_side) ? m_trackerStart.translated(0, nDelta)
                                                 : m_trackerStart.translated(nDelta, 0);
    m_pTracker->setGeometry(moved.adjusted(1, 1, -1, -1));
}

void CGroupBarEdge::mouseMoveEvent(QMouseEvent* pEvent)
{
    if (m_bTracking)
        MoveTracker(pEvent->globalPosition().toPoint());
    pEvent->accept();
}

void CGroupBarEdge::mouseReleaseEvent(QMouseEvent* pEvent)
{
    // Letting go of another button does not end the drag.
    if (m_bTracking && pEvent->button() == Qt::LeftButton)
        StopTracking(true, pEvent->globalPosition().toPoint());
    pEvent->accept();
}

bool CGroupBarEdge::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // The mouse went to another window (a popup, another grab, the window
    // lost the focus): the drag ends and the size stays.
    if (m_bTracking) {
        switch (pEvent->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            // While the edge holds the grab these events are part of its own drag; another
            // grabber, or none, means the drag was taken away.
            if (QWidget::mouseGrabber() != this)
                StopTracking(false);
            break;
        case QEvent::ApplicationDeactivate: StopTracking(false); break;
        default: break;
        }
    }
    // Events are only watched here, not swallowed.
    return QWidget::eventFilter(pWatched, pEvent);
}

void CGroupBarEdge::StopTracking(bool bAccept, const QPoint& global)
{
    // Cleared first, so that events set off by hiding the band or releasing the mouse do not end
    // the drag a second time.
    m_bTracking = false;
    qApp->removeEventFilter(this);
    if (m_pTracker)
        m_pTracker->hide();
    // Another widget may hold the grab by now, and its grab must stay.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    // The signal comes last, with the drag fully undone, because the receiver resizes the bar at
    // once and its resize handler ignores sizes during tracking.
    if (bAccept)
        Q_EMIT DragAccepted(AxisOf(global) - AxisOf(m_ptDragStart));
}
