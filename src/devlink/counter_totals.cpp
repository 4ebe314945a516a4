// SPDX-License-Identifier: GPL-3.0-or-later
#include "counter_totals.h"

namespace {

// How far a counter of `bits` bits moved from `last` to `now`, counting at
// most one wrap: a lower count has gone around once.
std::uint64_t Advance(std::uint32_t last, std::uint32_t now, int bits)
{
    const std::uint64_t range = std::uint64_t(1) << bits;
    return now >= last ? now - last : range - last + now;
}

bool AnyWentDown(const PortCounts& last, const PortCounts& now)
{
    return now.txBytes < last.txBytes || now.rxBytes < last.rxBytes || now.rxParity < last.rxParity
           || now.rxFraming < last.rxFraming || now.rxOverrun < last.rxOverrun;
}

} // namespace

void CPortCounterTotals::Update(std::uint32_t dwStartingTime, const PortCounts& counts)
{
    const bool bResetSeen = m_bResetSent && AnyWentDown(m_last, counts);
    if (!m_bReported || dwStartingTime != m_dwStartingTime || bResetSeen) {
        m_totals = {counts.txBytes, counts.rxBytes, counts.rxParity, counts.rxFraming, counts.rxOverrun};
        // A first report may still be one sent before the Reset Count; any
        // other restart has zeroed the counts and used the reset up.
        m_bResetSent = m_bResetSent && !m_bReported;
    } else {
        m_totals.txBytes += Advance(m_last.txBytes, counts.txBytes, 32);
        m_totals.rxBytes += Advance(m_last.rxBytes, counts.rxBytes, 32);
        m_totals.rxParity += Advance(m_last.rxParity, counts.rxParity, 16);
        m_totals.rxFraming += Advance(m_last.rxFraming, counts.rxFraming, 16);
        m_totals.rxOverrun += Advance(m_last.rxOverrun, counts.rxOverrun, 16);
    }
    m_bReported = true;
    m_dwStartingTime = dwStartingTime;
    m_last = counts;
}
