// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A simulated fleet on a thread of its own with its own event loop, so the
// console's thread does only the console's work. All access to the fleet
// goes through Run, which waits for the fleet's thread to do it.

#include "sim_fleet.h"

#include <QByteArray>
#include <QSet>
#include <QThread>
#include <memory>
#include <vector>

class CFleetThread {
public:
    CFleetThread(std::vector<SimDeviceConfig> devices, const SimOptions& options);
    ~CFleetThread();
    CFleetThread(const CFleetThread&) = delete;
    CFleetThread& operator=(const CFleetThread&) = delete;

    template <typename F>
    void Run(F f)
    {
        QMetaObject::invokeMethod(
            m_pContext.get(), [this, &f] { f(*m_pFleet); }, Qt::BlockingQueuedConnection);
    }

    void Start();
    void Stop();
    // MAC texts of the devices whose connection is up.
    QSet<QByteArray> ConnectedMacs();
    qint64 StatusFramesSent();

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_pContext;
    std::unique_ptr<CSimFleet> m_pFleet;
};

// Options of a fleet against the console on the port.
SimOptions FleetOptions(quint16 wPort, int nStatusIntervalMs = 1000);
// A slice of the generated devices.
std::vector<SimDeviceConfig> SliceOf(const std::vector<SimDeviceConfig>& all, int nFrom, int nCount);
