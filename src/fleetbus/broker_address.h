// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the fleet broker is and how to log in to it: its URL and the
// password file, read without side effects so both can be checked alone.

#include <QString>

inline constexpr quint16 kMqttPort = 1883;
inline constexpr quint16 kMqttTlsPort = 8883;

struct BrokerAddress {
    QString strHost; // a name or a literal address, without brackets
    quint16 wPort = kMqttPort;
    bool bTls = false;
};

// "mqtt://host[:port]" or "mqtts://host[:port]" ("[v6addr]" for IPv6);
// nothing else: no user, path, query or fragment.
bool ParseBrokerUrl(const QString& url, BrokerAddress& out, QString& error);

struct BrokerLogin {
    QString strUser;
    QString strPassword;
};

// The file holds one line "user:password" (the user has no colon; the
// password is the rest of the line, without its line end). It must be a
// regular file that neither the group nor others may read or write, since
// it holds a password. The error never contains the password.
bool ReadBrokerPasswordFile(const QString& path, BrokerLogin& out, QString& error);
