// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console-wide watch over the fleet: the event history and the desktop
// notices, both fed by the device source's events, the history kept across
// runs in the device store. The main frame owns one.

#include "fleet/device_event_history.h"
#include "fleet/device_notifier.h"

class IDeviceSource;
class CDeviceStore;

class CFleetWatch final : public QObject {
    Q_OBJECT
public:
    CFleetWatch(IDeviceSource& source, CDeviceNotifier::Show show, std::function<bool()> noticesEnabled,
                NoticeTimings timings = {}, QObject* pParent = nullptr);

    CDeviceEventHistory& History() { return m_history; }
    // Keeps the history in the store from now on, after taking back the
    // events of the last nRetentionDays (0: all) it holds and dropping older
    // ones. False with the store's reason when they could not be read.
    bool KeepHistoryIn(CDeviceStore& store, std::uint32_t nRetentionDays, QString& error);

private:
    CDeviceEventHistory m_history;
    CDeviceNotifier m_notifier;
    CDeviceStore* m_pStore = nullptr;
};
