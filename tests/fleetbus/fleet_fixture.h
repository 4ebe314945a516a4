// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fleet on the real test broker for a console's tests: the collector
// program as site-a, the simulator's devices reporting to it, and consoles'
// fleets attached with a role's login.

#include "fleetbus/broker_fleet.h"
#include "fleetbus/test_broker.h"
#include "sim_fleet.h"
#include "tools/collector/collector_process.h"

#include <gtest/gtest.h>
#include <memory>

inline constexpr int kFleetWaitMs = 20000;

class CFleetFixture : public ::testing::Test {
protected:
    static const QString& Site();
    void SetUp() override;
    // The collector as site-a, logged in from its password file.
    void StartCollector() { StartCollector(m_collector); }
    void StartCollector(CCollectorProcess& collector);
    // Simulated devices of two ports each, reporting every 100 ms.
    void StartDevices(int nCount);
    std::unique_ptr<CBrokerFleet> Attach(const QString& user, const QString& consoleId, ScopeLeaseTiming leases = {});
    FleetDeviceKey Key(int i);
    // Every simulated device is known, connected, with both ports counted.
    bool ShowsDevices(const CBrokerFleet& fleet);
    static quint64 TxBytes(const CBrokerFleet& fleet, const FleetPortKey& port);

    CTestBroker m_broker;
    CCollectorProcess m_collector;
    std::unique_ptr<CSimFleet> m_pDevices;
};
