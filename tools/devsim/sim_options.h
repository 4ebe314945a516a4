// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command-line options of the device-server simulator, parsed without side
// effects so they can be checked on their own.

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <cstdint>

// What every simulated device does besides behaving normally.
struct SimFaults {
    int nSilentAfterMs = -1; // stop sending, keep the connection; -1: never
    int nCloseAfterMs = -1;  // close the connection; -1: never
    int nReturnAfterMs = -1; // connect again after a close; -1: stay away
    bool bSplit = false;     // every frame in small pieces, written one by one
    double dGarbageRate = 0; // chance per frame of garbage bytes in front of it
    bool bOversize = false;  // one frame longer than the console's carry
    bool bDuplicateMac = false;
    bool bFlood = false; // status frames as fast as the socket takes them
};

struct SimOptions {
    QHostAddress host{QHostAddress::LocalHost};
    quint16 wPort = 4000;
    int nCount = 1;
    std::uint32_t dwSeed = 1;
    int nGroups = 3;
    int nPorts = 0; // 0: chosen per device from the seed
    QString strConfigFile;
    int nStatusIntervalMs = 1000;
    int nDurationMs = -1; // -1: until a signal
    SimFaults faults;
    bool bHelp = false;
};

inline constexpr int kMaxSimDevices = 1024;

// False with a message for the first option that is unknown, lacks its
// value or has one out of range. args excludes the program name.
bool ParseSimOptions(const QStringList& args, SimOptions& out, QString& error);
QString SimHelpText();
