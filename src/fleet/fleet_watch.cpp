// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet/fleet_watch.h"

#include "devlink/device_link.h"

CFleetWatch::CFleetWatch(CDeviceLink& link, CDeviceNotifier::Show show, std::function<bool()> noticesEnabled,
                         NoticeTimings timings, QObject* pParent)
    : QObject(pParent), m_link(link), m_notifier(std::move(show), std::move(noticesEnabled), timings)
{
    // The history tells a device that is back from a new one; the notice
    // takes the event as the history recorded it.
    connect(&link, &CDeviceLink::DeviceEventOccurred, this,
            [this](const DeviceEvent& event) { m_notifier.OnDeviceEvent(m_history.Record(event)); });
}
