// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The collector's fleet broker options (--mqtt and its companions), parsed
// without side effects; the password file is read only when connecting.

#include "fleetbus/broker_address.h"

#include <QString>

struct MqttOptions {
    bool bEnabled = false;
    BrokerAddress address;
    QString strId;
    QString strPrefix;
    QString strPasswordFile;
    QString strCaFile;
    QString strCertFile;
    QString strKeyFile;
};

// Whether the argument is one of the options below (each takes a value).
bool IsMqttOption(const QString& arg);
bool ApplyMqttOption(const QString& arg, const QString& value, MqttOptions& options, QString& error);
// After all options: fills the defaults (the prefix, the id from the host
// name) and checks that the options fit together.
bool FinishMqttOptions(MqttOptions& options, const QString& hostName, QString& error);
QString MqttHelpText();
