#include "datascope/scope_repaint.h"

#include <QScreen>
#include <QWidget>

#include <cmath>

int FrameIntervalMs(double dHz)
{
    if (!(dHz >= 1.0) || !std::isfinite(dHz))
        dHz = 60.0;
    return std::max(1, int(1000.0 / dHz));
}

CScopeRepaint::CScopeRepaint(QWidget& widget, int nIntervalMs) : m_widget(widget), m_nIntervalMs(nIntervalMs)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CScopeRepaint::Flush);
}

void CScopeRepaint::Invalidate(const QRegion& region)
{
    if (region.isEmpty())
        return;
    if (!m_bAll)
        m_region += region;
    Schedule();
}

void CScopeRepaint::InvalidateAll()
{
    m_bAll = true;
    m_region = QRegion();
    Schedule();
}

void CScopeRepaint::Schedule()
{
    if (m_timer.isActive())
        return;
    const QScreen* pScreen = m_widget.screen();
    m_timer.start(m_nIntervalMs > 0 ? m_nIntervalMs : FrameIntervalMs(pScreen ? pScreen->refreshRate() : 0));
}

void CScopeRepaint::Flush()
{
    if (m_bAll)
        m_widget.update();
    else
        m_widget.update(m_region);
    m_bAll = false;
    m_region = QRegion();
}
