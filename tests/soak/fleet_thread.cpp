// SPDX-License-Identifier: GPL-3.0-or-later
#include "soak/fleet_thread.h"

#include "devlink/device_text.h"

// Keeps a CSimFleet whose whole life, from construction to destruction, runs on m_thread. Work
// reaches it as blocking queued calls on m_pContext, an object living on that thread, so the
// caller sleeps until the call has run and lambdas may use its locals by reference. A call from
// m_thread itself would deadlock.
CFleetThread::CFleetThread(std::vector<SimDeviceConfig> devices, const SimOptions& options)
    : m_pContext(std::make_unique<QObject>())
{
    m_pContext->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_pContext.get(), [&] { m_pFleet = std::make_unique<CSimFleet>(std::move(devices), options); },
        Qt::BlockingQueuedConnection);
}

CFleetThread::~CFleetThread()
{
    // The sockets belong to the fleet's thread and go there.
    QMetaObject::invokeMethod(
        m_pContext.get(), [this] { m_pFleet.reset(); }, Qt::BlockingQueuedConnection);
    // The loop ends only after it has run the reset above, and wait() must return before the
    // members go, since a QThread may not be destroyed while running.
    m_thread.quit();
    m_thread.wait();
}

void CFleetThread::Start()
{
    Run([](CSimFleet& fleet) { fleet.Start(); });
}

void CFleetThread::Stop()
{
    Run([](CSimFleet& fleet) { fleet.Stop(); });
}

QSet<QByteArray> CFleetThread::ConnectedMacs()
{
    QSet<QByteArray> macs;
    Run([&](CSimFleet& fleet) {
        for (int i = 0; i < fleet.Count(); ++i) {
            if (fleet.Device(i).IsConnected())
                macs.insert(MacText(fleet.Device(i).Config().info));
        }
    });
    return macs;
}

qint64 CFleetThread::StatusFramesSent()
{
    qint64 n = 0;
    Run([&](CSimFleet& fleet) { n = fleet.StatusFramesSent(); });
    return n;
}

SimOptions FleetOptions(quint16 wPort, int nStatusIntervalMs)
{
    SimOptions options;
    options.wPort = wPort;
    options.nStatusIntervalMs = nStatusIntervalMs;
    return options;
}

// The caller keeps nFrom + nCount within all.size(), as nothing checks it here.
std::vector<SimDeviceConfig> SliceOf(const std::vector<SimDeviceConfig>& all, int nFrom, int nCount)
{
    return {all.begin() + nFrom, all.begin() + nFrom + nCount};
}
