// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command-line options of the collector, parsed without side effects so they
// can be checked on their own.

#include "devlink/device_link.h"
#include "monitor_mode.h"
#include "mqtt_options.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

inline constexpr quint16 kDefaultMetricsPort = 9400;

struct CollectorOptions {
    quint16 wDevicePort = 0;
    QHostAddress metricsAddress{QHostAddress::LocalHost};
    quint16 wMetricsPort = kDefaultMetricsPort;
    MonitorMode monitor = MonitorMode::All;
    int nSlots = kSlotCount;
    // The device registry's file; empty: the state folder's.
    QString strRegistryFile;
    QString strWebConfigFile; // empty: plain HTTP without login
    MqttOptions mqtt;
    bool bHelp = false;
};

// wDefaultDevicePort is the console's listening port setting. False with a
// message for the first option that is unknown, lacks its value or has a bad
// one. args excludes the program name; hostName is the default MQTT id.
bool ParseCollectorOptions(const QStringList& args, quint16 wDefaultDevicePort, CollectorOptions& out, QString& error,
                           const QString& hostName = {});
// "ADDR:PORT" or "[ADDR6]:PORT" with a literal address.
bool ParseListenAddress(const QString& text, QHostAddress& address, quint16& port);
QString CollectorHelpText();
