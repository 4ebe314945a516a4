// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_fleet.h"

#include "fleet_file.h"

#include <cstring>

namespace {
// Handles many simulated devices as one: the constructor turns each configuration into a device,
// Start() and Stop() pass through them in order, and the queries combine their answers.
// BuildFleetConfigs() supplies the configurations, from a fleet file if one is named and otherwise
// from the seed.
constexpr int kConnectSpacingMs = 2;
} // namespace

CSimFleet::CSimFleet(std::vector<SimDeviceConfig> devices, const SimOptions& options, QObject* parent) : QObject(parent)
{
    // Must come before the configurations are moved into the devices.
    if (options.faults.bDuplicateMac && devices.size() >= 2)
        std::memcpy(devices[1].info.mac, devices[0].info.mac, sizeof devices[0].info.mac);
    m_devices.reserve(devices.size());
    // The product wraps at 32 bits and spreads neighbouring seeds. Without it, the second device
    // of seed 1 would share its random seed with the first device of seed 2.
    std::uint32_t seed = options.dwSeed * 2654435761u;
    for (SimDeviceConfig& config : devices)
        m_devices.push_back(std::make_unique<CSimDevice>(std::move(config), options, ++seed, this));
}

CSimFleet::~CSimFleet() = default;

void CSimFleet::Start()
{
    // Spread the connects, so the console's short accept queue keeps up.
    int delay = 0;
    for (auto& device : m_devices) {
        device->Start(delay);
        // The hundredth device starts 198 ms after the first.
        delay += kConnectSpacingMs;
    }
}

void CSimFleet::Stop()
{
    for (auto& device : m_devices)
        device->Stop();
}

void CSimFleet::HoldFlood()
{
    for (auto& device : m_devices)
        device->HoldFlood();
}

int CSimFleet::ConnectedCount() const
{
    int n = 0;
    for (const auto& device : m_devices)
        n += device->IsConnected() ? 1 : 0;
    return n;
}

bool CSimFleet::IsWritten() const
{
    for (const auto& device : m_devices) {
        if (!device->IsWritten())
            return false;
    }
    // An empty fleet counts as written.
    return true;
}

qint64 CSimFleet::StatusFramesSent() const
{
    qint64 n = 0;
    for (const auto& device : m_devices)
        n += device->Stats().nStatusFramesSent;
    return n;
}

QStringList CSimFleet::SummaryLines() const
{
    QStringList lines;
    for (const auto& device : m_devices)
        lines << device->SummaryLine();
    return lines;
}

bool BuildFleetConfigs(const SimOptions& options, std::uint32_t nowSeconds, std::vector<SimDeviceConfig>& out,
                       QString& error)
{
    if (!options.strConfigFile.isEmpty())
        return ReadFleetFile(options.strConfigFile, nowSeconds, out, error);
    out = GenerateFleet(options.dwSeed, options.nCount, options.nGroups, options.nPorts, nowSeconds);
    return true;
}
