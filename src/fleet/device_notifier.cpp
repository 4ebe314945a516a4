// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet/device_notifier.h"

#include "devlink/device_text.h"
#include "fleet/device_event_history.h"
#include "platform/core/calendar_text.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace {
// Turns losses, returns and refusals into short notices without flooding the user. Losses and
// returns gather per MAC until a timer fires, and Flush words them as one notice. Refusals take a
// separate path with a counter and a timer of their own: the first is told at once, and those that
// follow within the gap are summed up. Both paths end in Emit, which calls the given show
// function.
constexpr const char* kNoticeTitle = "TavimoorNMS";
// Groups named in a notice before the rest are only counted.
constexpr int kNamedGroups = 3;

QString Count(int n, const char* szWhat)
{
    return QStringLiteral("%1 %2 %3").arg(n).arg(QLatin1String(n == 1 ? "device" : "devices"), QLatin1String(szWhat));
}

QString Device(const NoticeDevice& device)
{
    return QStringLiteral("%1 (%2)").arg(DisplayText(device.name), QString::fromLatin1(device.ip));
}

// " in Plant-A, Office" for the groups of the devices, first seen first.
QString GroupsText(const std::vector<const NoticeDevice*>& devices)
{
    QStringList groups;
    for (const NoticeDevice* pDevice : devices) {
        const QString group = DisplayText(pDevice->group);
        // Devices without a group add nothing here, though they still count in the number before
        // this text.
        if (!group.isEmpty() && !groups.contains(group))
            groups << group;
    }
    if (groups.isEmpty())
        return {};
    QString text = QStringLiteral(" in ") + QStringList(groups.mid(0, kNamedGroups)).join(QStringLiteral(", "));
    // With five groups, three are named and the text ends in "and 2 more groups".
    if (groups.size() > kNamedGroups)
        text += QStringLiteral(" and %1 more groups").arg(groups.size() - kNamedGroups);
    return text;
}

} // namespace

CDeviceNotifier::CDeviceNotifier(Show show, std::function<bool()> enabled, NoticeTimings timings, QObject* pParent)
    : QObject(pParent), m_show(std::move(show)), m_enabled(std::move(enabled)), m_timings(std::move(timings))
{
    // A clock passed in with the timings is used as it is. Otherwise the lambda shares ownership
    // of one, because a std::function may be copied and the copies must read the same start.
    if (!m_timings.nowMs) {
        auto pClock = std::make_shared<QElapsedTimer>();
        pClock->start();
        m_timings.nowMs = [pClock] { return pClock->elapsed(); };
    }
    for (QTimer* pTimer : {&m_timer, &m_refusalTimer}) {
        pTimer->setSingleShot(true);
        // A coarse timer may fire early, which would break the gap.
        pTimer->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_timer, &QTimer::timeout, this, &CDeviceNotifier::Flush);
    connect(&m_refusalTimer, &QTimer::timeout, this, &CDeviceNotifier::FlushRefusals);
}

void CDeviceNotifier::OnDeviceEvent(const DeviceEvent& event)
{
    const bool bLost = event.kind == DeviceEventKind::Lost;
    if (!bLost && event.kind != DeviceEventKind::Returned && event.kind != DeviceEventKind::Refused)
        return;
    // No enabled function means notices are on. When they are off the event is dropped here, not
    // held for later.
    if (m_enabled && !m_enabled())
        return;
    if (event.kind == DeviceEventKind::Refused) {
        OnRefused(event);
        return;
    }
    // A device that flaps within one burst counts once, as it ended.
    if (!m_devices.contains(event.mac))
        m_order.push_back(event.mac);
    // A later event of the same MAC overwrites the entry but keeps its first place in m_order:
    // lost, then returned within one burst, is told as back.
    NoticeDevice& device = m_devices[event.mac];
    device.bLost = bLost;
    device.name = event.name;
    device.group = event.group;
    device.ip = event.ip;
    // -1 marks a time away that is not known; NoticeText then names the address instead of a
    // duration.
    device.nAwayMs = !bLost && event.lostSince.isValid() && event.time.isValid() ? event.lostSince.msecsTo(event.time)
                                                                                 : -1;
    // A running timer is not restarted, so a steady stream of events cannot put the notice off.
    if (m_timer.isActive())
        return;
    int nWait = m_timings.nGatherMs;
    // With a gather time of 2000 and a gap of 10000, a notice shown 3000 ms ago gives a wait of
    // 7000. One shown 12000 ms ago gives -2000, and the gather time applies.
    if (m_nShownAtMs >= 0)
        nWait = int(std::max<qint64>(nWait, m_timings.nMinGapMs - (m_timings.nowMs() - m_nShownAtMs)));
    m_timer.start(nWait);
}

QString CDeviceNotifier::NoticeText(const std::vector<NoticeDevice>& devices)
{
    std::vector<const NoticeDevice*> lost, back;
    for (const NoticeDevice& device : devices)
        (device.bLost ? lost : back).push_back(&device);
    // A single device gets a sentence with its name; more are only counted, the lost before the
    // returned. An empty list gives an empty text.
    if (lost.size() + back.size() == 1) {
        const NoticeDevice& device = devices.front();
        if (device.bLost)
            return QStringLiteral("Device lost: %1").arg(Device(device));
        if (device.nAwayMs >= 0)
            return QStringLiteral("%1 back after %2").arg(DisplayText(device.name), DurationText(device.nAwayMs));
        return QStringLiteral("Device back: %1").arg(Device(device));
    }
    QStringList parts;
    if (!lost.empty())
        parts << Count(int(lost.size()), "lost") + GroupsText(lost);
    if (!back.empty())
        parts << Count(int(back.size()), "back") + GroupsText(back);
    return parts.join(QStringLiteral("; "));
}

void CDeviceNotifier::Flush()
{
    if (m_order.empty())
        return;
    std::vector<NoticeDevice> devices;
    devices.reserve(m_order.size());
    for (const QByteArray& mac : m_order)
        devices.push_back(m_devices.value(mac));
    // Both containers are emptied together, as m_order lists the keys of m_devices, and before
    // Emit, so an event that arrives during the show call starts a new burst.
    m_devices.clear();
    m_order.clear();
    const qint64 nNowMs = m_timings.nowMs();
    // A notice that follows the last one within the burst time is marked as replacing it. Refusals
    // do not touch m_nShownAtMs, so they have no part in this.
    const bool bReplaces = m_nShownAtMs >= 0 && nNowMs - m_nShownAtMs < m_timings.nBurstMs;
    m_nShownAtMs = nNowMs;
    Emit(NoticeText(devices), bReplaces);
}

void CDeviceNotifier::OnRefused(const DeviceEvent& event)
{
    ++m_nRefusals;
    m_lastRefusal = event;
    // The first refusal is told at once; later ones wait for the gap.
    if (!m_refusalTimer.isActive())
        FlushRefusals();
}

void CDeviceNotifier::FlushRefusals()
{
    // When a gap passes without refusals the timer is not started again, so the next refusal is
    // told at once.
    if (m_nRefusals == 0)
        return;
    const QString peer = m_lastRefusal.peer.isEmpty() ? QStringLiteral("?") : m_lastRefusal.peer;
    const QString why = RefusalText(m_lastRefusal.refusal);
    // One refusal told at once and four more during the gap give two notices, the second starting
    // "4 connections refused". Only the last one's peer and reason are kept.
    const QString text = m_nRefusals == 1 ? QStringLiteral("Connection from %1 refused: %2").arg(peer, why)
                                          : QStringLiteral("%1 connections refused, the last from %2: %3")
                                                .arg(m_nRefusals)
                                                .arg(peer, why);
    m_nRefusals = 0;
    // The count is cleared and the gap started before Emit, so a refusal that comes in during the
    // show call is counted for the next notice.
    m_refusalTimer.start(m_timings.nRefusalGapMs);
    Emit(text, false);
}

void CDeviceNotifier::Emit(const QString& strText, bool bReplaces)
{
    if (m_show)
        m_show(DeviceNotice{QString::fromLatin1(kNoticeTitle), strText, bReplaces});
}
