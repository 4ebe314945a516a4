// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The collector's link to the fleet broker as the options ask for it: the
// login read from its file, the MQTT client with the last will, and the
// publisher of the fleet.

#include "bus_publisher.h"
#include "exposition.h"
#include "mqtt_options.h"

#include <memory>

class CBusConnection {
public:
    // False with the reason (never the password) when it cannot start.
    bool Start(const MqttOptions& options, CCollectorCore& core, MonitorMode monitor, QString& error);
    // The retained status says offline, then a clean goodbye.
    void Stop();
    void Sample(BusSample& out) const;

private:
    std::unique_ptr<CMqttClient> m_pClient;
    std::unique_ptr<CBusPublisher> m_pPublisher;
};
