// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps the collector's devices in the device store, so an outage outlives
// a restart: every known device with its identity, state and last-seen
// time, and the device events (connects, losses, returns, duplicate MACs,
// refusals, ...) within the retention. At start the devices of the last run
// come back as lost until they return or "Auto Delete" drops them.

#include "collector_core.h"
#include "store/device_store.h"

#include <QObject>
#include <QTimer>
#include <functional>

class CRegistryKeeper : public QObject {
    Q_OBJECT
public:
    using Log = std::function<void(const QString& line)>;
    struct Periods {
        int nSaveSeenMs = 60000; // last-seen times of connected devices
        int nPruneMs = 3600000;  // events past the retention
    };

    CRegistryKeeper(CCollectorCore& core, CDeviceStore& store, Log log, Periods periods);
    CRegistryKeeper(CCollectorCore& core, CDeviceStore& store, Log log)
        : CRegistryKeeper(core, store, std::move(log), Periods{})
    {
    }

    // Before the collector listens: the registry's devices as lost ones,
    // the most recently seen first while slots last.
    void Restore(bool bAutoDelete, qint64 nowMs);
    // Writes the last-seen time of every connected device (also at the end).
    void SaveConnectedDevices();

private:
    void OnDeviceEvent(const DeviceEvent& event);
    void SaveSlot(int nSlot, qint64 lostSinceMs);
    void PruneEvents();

    CCollectorCore& m_core;
    CDeviceStore& m_store;
    Log m_log;
    QTimer m_saveTimer;
    QTimer m_pruneTimer;
};
