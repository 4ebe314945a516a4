// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_repaint.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

void CScopeRepaint::InvalidateFollowing(int nScrolledPixels)
{
    m_bFollowing = true;
    m_nFollowScroll += std::abs(nScrolledPixels);
    InvalidateAll();
}

int CScopeRepaint::FrameMs()
{
    if (m_nIntervalMs > 0)
        return m_nIntervalMs;
    // The screen's rate is asked once per repaint, not with every change:
    // a following view reports a change with nearly every record.
    if (m_nScreenFrameMs <= 0) {
        const QScreen* pScreen = m_widget.screen();
        m_nScreenFrameMs = FrameIntervalMs(pScreen ? pScreen->refreshRate() : 0);
    }
    return m_nScreenFrameMs;
}

int CScopeRepaint::IntervalMs()
{
    const int nFrameMs = FrameMs();
    if (!m_bFollowing)
        return nFrameMs;
    const int nFollowMs = std::max(kFollowIntervalMs, nFrameMs);
    return m_nFollowScroll > m_widget.height() ? 2 * nFollowMs : nFollowMs;
}

void CScopeRepaint::Schedule()
{
    if (m_bNow)
        return;
    const int nIntervalMs = IntervalMs();
    const qint64 nSinceMs = m_sinceRepaint.isValid() ? m_sinceRepaint.elapsed() : nIntervalMs;
    if (nSinceMs >= nIntervalMs) {
        // Due: painted in this pass, after the rest of what it brings.
        m_bNow = true;
        m_timer.start(0);
        return;
    }
    if (!m_timer.isActive())
        m_timer.start(int(2 * nIntervalMs - nSinceMs));
}

void CScopeRepaint::Flush()
{
    m_bNow = false;
    if (m_bAll)
        m_widget.update();
    else
        m_widget.update(m_region);
    m_bAll = m_bFollowing = false;
    m_nFollowScroll = 0;
    m_region = QRegion();
    m_nScreenFrameMs = 0; // the window may have moved to another screen
    m_sinceRepaint.start();
}
