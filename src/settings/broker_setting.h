// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fleet broker the console attaches to, in a section of its own beside
// "Settings". The password is never here: it lives in the desktop's secret
// store, under BrokerSecretKey.

#include <QString>

inline constexpr const char* kBrokerSection = "Fleet Broker";

struct BrokerSettings {
    QString strUrl; // mqtt://host:port or mqtts://host:port; empty: none chosen yet
    QString strUser;
    QString strCaFile; // for mqtts; empty: the system's CAs
    bool bRememberPassword = true;
    // The console was attached when it last ran, and attaches again at start.
    bool bAttached = false;
};

BrokerSettings ReadBrokerSettings();
bool WriteBrokerSettings(const BrokerSettings& settings);

// The secret store's key for the password of a user on a broker.
QString BrokerSecretKey(const QString& strUrl, const QString& strUser);
