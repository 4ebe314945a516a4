// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a console names what it sees on the fleet broker: a device by its
// collector and MAC (the same MAC may come from two collectors), a port by
// its device and number.

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

struct FleetDeviceKey {
    QString strCollector;
    QByteArray macText;
    bool operator==(const FleetDeviceKey& other) const
    {
        return macText == other.macText && strCollector == other.strCollector;
    }
};

struct FleetPortKey {
    FleetDeviceKey device;
    int nPort = 0;
    bool operator==(const FleetPortKey& other) const { return nPort == other.nPort && device == other.device; }
};

inline size_t qHash(const FleetDeviceKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.strCollector, key.macText);
}

inline size_t qHash(const FleetPortKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.device, key.nPort);
}
