// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet/device_notifier.h"

#include "devlink/device_text.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace {
constexpr const char* kNoticeTitle = "TavimoorNMS";

QString Count(int n, const char* szWhat)
{
    return QStringLiteral("%1 %2 %3").arg(n).arg(QLatin1String(n == 1 ? "device" : "devices"), QLatin1String(szWhat));
}
} // namespace

CDeviceNotifier::CDeviceNotifier(Show show, std::function<bool()> enabled, NoticeTimings timings, QObject* pParent)
    : QObject(pParent), m_show(std::move(show)), m_enabled(std::move(enabled)), m_timings(std::move(timings))
{
    if (!m_timings.nowMs) {
        auto pClock = std::make_shared<QElapsedTimer>();
        pClock->start();
        m_timings.nowMs = [pClock] { return pClock->elapsed(); };
    }
    m_timer.setSingleShot(true);
    // A coarse timer may fire early, which would break the gap.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CDeviceNotifier::Flush);
}

void CDeviceNotifier::OnDeviceEvent(const DeviceEvent& event)
{
    if (event.kind != DeviceEventKind::Lost && event.kind != DeviceEventKind::Returned)
        return;
    if (m_enabled && !m_enabled())
        return;
    (event.kind == DeviceEventKind::Lost ? m_nLost : m_nReturned) += 1;
    m_onlyEvent = event;
    if (m_timer.isActive())
        return;
    int nWait = m_timings.nGatherMs;
    if (m_nShownAtMs >= 0)
        nWait = int(std::max<qint64>(nWait, m_timings.nMinGapMs - (m_timings.nowMs() - m_nShownAtMs)));
    m_timer.start(nWait);
}

QString CDeviceNotifier::NoticeText(int nLost, int nReturned, const DeviceEvent& onlyEvent)
{
    if (nLost + nReturned == 1) {
        const QString device =
            QStringLiteral("%1 (%2)").arg(DisplayText(onlyEvent.name), QString::fromLatin1(onlyEvent.ip));
        return nLost ? QStringLiteral("Device lost: %1").arg(device) : QStringLiteral("Device back: %1").arg(device);
    }
    QStringList parts;
    if (nLost)
        parts << Count(nLost, "lost");
    if (nReturned)
        parts << Count(nReturned, "back");
    return parts.join(QStringLiteral(", "));
}

void CDeviceNotifier::Flush()
{
    if (m_nLost + m_nReturned == 0)
        return;
    const QString text = NoticeText(m_nLost, m_nReturned, m_onlyEvent);
    m_nLost = m_nReturned = 0;
    m_nShownAtMs = m_timings.nowMs();
    if (m_show)
        m_show(QString::fromLatin1(kNoticeTitle), text);
}
