// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console-wide watch over the fleet: the event history and the desktop
// notices, both fed by the device link's events. The main frame owns one.

#include "fleet/device_event_history.h"
#include "fleet/device_notifier.h"

class CDeviceLink;

class CFleetWatch final : public QObject {
    Q_OBJECT
public:
    CFleetWatch(CDeviceLink& link, CDeviceNotifier::Show show, std::function<bool()> noticesEnabled,
                NoticeTimings timings = {}, QObject* pParent = nullptr);

    DeviceEventHistory& History() { return m_history; }
    CDeviceLink& Link() { return m_link; }

private:
    CDeviceLink& m_link;
    DeviceEventHistory m_history;
    CDeviceNotifier m_notifier;
};
