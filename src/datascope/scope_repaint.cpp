// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_repaint.h"

#include <QScreen>
#include <QWidget>

#include <cmath>
#include <utility>

int FrameIntervalMs(double dHz)
{
    if (!(dHz >= 1.0) || !std::isfinite(dHz))
        dHz = 60.0;
    return std::max(1, int(1000.0 / dHz));
}

CScopeRepaint::CScopeRepaint(QWidget& widget, int nIntervalMs) : m_widget(widget), m_nIntervalMs(nIntervalMs)
{
    for (QTimer* pTimer : {&m_timer, &m_followTimer}) {
        pTimer->setSingleShot(true);
        pTimer->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_timer, &QTimer::timeout, this, &CScopeRepaint::Flush);
    connect(&m_followTimer, &QTimer::timeout, this, &CScopeRepaint::FlushFollowing);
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

void CScopeRepaint::InvalidateFollowing()
{
    m_bAll = true;
    m_bFollowing = true;
    m_region = QRegion();
    if (!m_followTimer.isActive())
        m_followTimer.start(std::max(kFollowIntervalMs, m_nIntervalMs));
}

void CScopeRepaint::HoldUpdatesOf(QWidget& widget)
{
    if (widget.updatesEnabled()) {
        widget.setUpdatesEnabled(false);
        m_held.push_back(&widget);
    }
    if (!m_followTimer.isActive())
        m_followTimer.start(std::max(kFollowIntervalMs, m_nIntervalMs));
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
    // A following view is painted whole at its own pace; what changed
    // meanwhile is part of that picture.
    if (m_bFollowing)
        return;
    if (m_bAll)
        m_widget.update();
    else
        m_widget.update(m_region);
    m_bAll = false;
    m_region = QRegion();
}

void CScopeRepaint::FlushFollowing()
{
    if (m_bFollowing) {
        m_bFollowing = false;
        m_timer.stop();
        Flush();
    }
    // Enabling again repaints each held widget once.
    for (const QPointer<QWidget>& pHeld : std::exchange(m_held, {})) {
        if (pHeld)
            pHeld->setUpdatesEnabled(true);
    }
}
