// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet_fixture.h"

#include "devlink/device_text.h"

#include <QDateTime>

// The fixture builds a fleet in steps: SetUp starts the broker, a collector logs in to it,
// simulated devices report to that collector, and consoles attach to the broker. The order
// matters, because StartDevices asks the collector for its port, and Key and ShowsDevices use the
// simulator that StartDevices creates. The site name ties the steps together, as it is both the
// collector's login and part of each device key.
const QString& CFleetFixture::Site()
{
    static const QString site = QStringLiteral("site-a");
    return site;
}

void CFleetFixture::SetUp()
{
    QString error;
    ASSERT_TRUE(m_broker.Start(error)) << error.toStdString();
}

void CFleetFixture::StartCollector(CCollectorProcess& collector)
{
    // A fatal assertion leaves only this helper, so the calling test runs on unless it checks for
    // the failure itself.
    ASSERT_TRUE(collector.Start(m_broker.CollectorArgs(Site()))) << collector.ErrorOutput().toStdString();
}

void CFleetFixture::StartDevices(int nCount)
{
    SimOptions options;
    // The devices report to m_collector, even when a test has started another collector through
    // the overload.
    options.wPort = m_collector.DevicePort();
    options.nCount = nCount;
    options.nPorts = 2;
    options.nStatusIntervalMs = 100;
    std::vector<SimDeviceConfig> configs;
    QString error;
    ASSERT_TRUE(BuildFleetConfigs(options, std::uint32_t(QDateTime::currentSecsSinceEpoch()), configs, error));
    m_pDevices = std::make_unique<CSimFleet>(configs, options);
    m_pDevices->Start();
}

std::unique_ptr<CBrokerFleet> CFleetFixture::Attach(const QString& user, const QString& consoleId,
                                                    ScopeLeaseTiming leases)
{
    BrokerFleetConfig config;
    config.client = m_broker.ClientConfig(user, consoleId);
    config.strConsoleId = consoleId;
    config.leases = leases;
    auto fleet = std::make_unique<CBrokerFleet>(config);
    QString error;
    // ASSERT_TRUE needs a function returning void, so a failed attach is only recorded and the
    // fleet is returned all the same.
    EXPECT_TRUE(fleet->Attach(error)) << error.toStdString();
    return fleet;
}

FleetDeviceKey CFleetFixture::Key(int i)
{
    return {Site(), MacText(m_pDevices->Device(i).Config().info)};
}

bool CFleetFixture::ShowsDevices(const CBrokerFleet& fleet)
{
    for (int i = 0; i < m_pDevices->Count(); ++i) {
        const FleetDevice* device = fleet.Device(Key(i));
        // The size is tested before begin() is dereferenced, which an empty map would not allow.
        if (!device || !device->info.bConnected || device->ports.size() != 2
            || !device->ports.begin()->second.bHasCounters)
            return false;
    }
    return true;
}

quint64 CFleetFixture::TxBytes(const CBrokerFleet& fleet, const FleetPortKey& port)
{
    const FleetDevice* device = fleet.Device(port.device);
    // An unknown device or port gives 0, the same as a port that has sent nothing.
    if (!device)
        return 0;
    const auto it = device->ports.find(port.nPort);
    return it != device->ports.end() ? it->second.counters.txBytes : 0;
}
