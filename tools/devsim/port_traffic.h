// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The counters and demon status of one simulated serial port. Traffic grows
// with the port's speed while its demon runs; now and then the demon stops,
// starts or the port is switched off.

#include "devlink/wire.h"

#include <cstdint>
#include <random>

class CPortTraffic {
public:
    CPortTraffic() = default;
    CPortTraffic(std::uint32_t speed, std::uint8_t demonStatus) : m_dwSpeed(speed), m_nDemonStatus(demonStatus) {}

    // Lets ms of device time pass; true when the demon status changed.
    bool Advance(int ms, std::mt19937& rng);
    // A few frames' worth of traffic, cheap enough for flooding.
    void Bump();
    void Reset();
    PortStatus Status(int nPort) const;
    std::uint8_t DemonStatus() const { return m_nDemonStatus; }

private:
    std::uint32_t m_dwSpeed = 9600;
    std::uint8_t m_nDemonStatus = 2;
    std::uint32_t m_dwTx = 0;
    std::uint32_t m_dwRx = 0;
    std::uint16_t m_wParity = 0;
    std::uint16_t m_wFraming = 0;
    std::uint16_t m_wOverrun = 0;
};
