// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simulated devices of one run, all on the thread that creates them.

#include "sim_device.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

class CSimFleet : public QObject {
    Q_OBJECT
public:
    // With the duplicate-MAC fault the second device takes the first one's MAC.
    CSimFleet(std::vector<SimDeviceConfig> devices, const SimOptions& options, QObject* parent = nullptr);
    ~CSimFleet() override;

    void Start();
    void Stop();
    void HoldFlood();

    int Count() const { return int(m_devices.size()); }
    CSimDevice& Device(int i) { return *m_devices[std::size_t(i)]; }
    int ConnectedCount() const;
    bool IsWritten() const;
    qint64 StatusFramesSent() const;
    QStringList SummaryLines() const;

private:
    std::vector<std::unique_ptr<CSimDevice>> m_devices;
};

// The devices the options describe: read from --config, else generated.
bool BuildFleetConfigs(const SimOptions& options, std::uint32_t nowSeconds, std::vector<SimDeviceConfig>& out,
                       QString& error);
