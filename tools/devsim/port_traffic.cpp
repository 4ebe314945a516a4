// SPDX-License-Identifier: GPL-3.0-or-later
#include "port_traffic.h"

#include <algorithm>

namespace {
// Mean time between demon status changes of one port.
constexpr double kMeanMsPerChange = 200000.0;
} // namespace

bool CPortTraffic::Advance(int ms, std::mt19937& rng)
{
    if (ms <= 0)
        return false;
    if (m_nDemonStatus == 2) {
        // Ten bits per character; a port is busy 5 to 30 % of the time.
        const double chars = double(m_dwSpeed) / 10.0 * ms / 1000.0;
        // At 9600 bits per second, 1000 ms hold 960 characters, so each direction gains 48 to 288
        // bytes. Fractions are dropped, so a very short step may add nothing.
        std::uniform_real_distribution<double> load(0.05, 0.30);
        m_dwTx += std::uint32_t(chars * load(rng));
        m_dwRx += std::uint32_t(chars * load(rng));
        if (rng() % 50 == 0)
            ++m_wParity;
        if (rng() % 80 == 0)
            ++m_wFraming;
        if (rng() % 200 == 0)
            ++m_wOverrun;
    }
    // A step of 1000 ms has a chance of 0.005; the cap keeps the probability valid for steps
    // beyond 200 seconds.
    std::bernoulli_distribution change(std::min(1.0, ms / kMeanMsPerChange));
    if (!change(rng))
        return false;
    // Adding 1 or 2 modulo 3 gives a different status: from 2 the next is 0 or 1.
    const std::uint8_t next = std::uint8_t((m_nDemonStatus + 1 + rng() % 2) % 3);
    m_nDemonStatus = next;
    return true;
}

void CPortTraffic::Bump()
{
    m_dwTx += 10;
    m_dwRx += 8;
}

void CPortTraffic::Reset()
{
    // Speed and demon status survive a reset.
    m_dwTx = m_dwRx = 0;
    m_wParity = m_wFraming = m_wOverrun = 0;
}

PortStatus CPortTraffic::Status(int nPort) const
{
    PortStatus status{};
    status.port = std::int8_t(nPort);
    status.demonStatus = m_nDemonStatus;
    status.txBytes = m_dwTx;
    status.rxBytes = m_dwRx;
    status.rxParity = m_wParity;
    status.rxFraming = m_wFraming;
    status.rxOverrun = m_wOverrun;
    return status;
}
