// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts of the port lists: the row label, the counters and every column
// of the settings list made from a port's configuration record.

#include "devlink/wire.h"

#include <QByteArray>
#include <cstdint>

// "P%d" with the port number counted from 1.
QByteArray PortLabel(int nPort);
// A counter as the statistics list shows it, unsigned: a device's 32-bit
// byte counts keep counting up past 2 GiB instead of turning negative, and
// a collector's 64-bit totals show whole.
QByteArray CounterText(std::uint64_t value);

QByteArray InterfaceText(std::uint8_t interfaceType);
QByteArray ProtocolText(std::uint8_t protocol);
// "%d.%d.%d.%d : %d".
QByteArray RemoteServerText(const std::uint8_t remoteIp[4], std::uint16_t remotePort);
QByteArray SpeedText(std::uint32_t speed);
// Line format bits 0-1: "5bit" to "8bit".
QByteArray DataBitsText(std::uint8_t lineFormat);
// Line format bits 3-4.
QByteArray ParityText(std::uint8_t lineFormat);
// Line format bit 2.
QByteArray StopBitsText(std::uint8_t lineFormat);

// Columns 1 to 8 of a settings row. The port name is the record's bytes.
struct SettingsRowTexts {
    QByteArray name;
    QByteArray type;
    QByteArray protocol;
    QByteArray remoteServer;
    QByteArray speed;
    QByteArray data;
    QByteArray parity;
    QByteArray stop;
};

SettingsRowTexts MakeSettingsRowTexts(const PortConfig& config);
