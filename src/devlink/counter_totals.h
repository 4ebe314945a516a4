// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 64-bit running totals of one port's counters. A device counts bytes in 32
// bits and receive errors in 16 bits; a count that goes down while the
// device keeps its starting time has wrapped, while a new starting time or a
// Reset Count starts the totals again from the device's own counts.

#include <cstdint>

// The five counters of a port: byte counts, then receive errors.
template <typename TBytes, typename TErrors>
struct PortCounterSet {
    TBytes txBytes = 0;
    TBytes rxBytes = 0;
    TErrors rxParity = 0;
    TErrors rxFraming = 0;
    TErrors rxOverrun = 0;
};
// As one status report carries them, in host order.
using PortCounts = PortCounterSet<std::uint32_t, std::uint16_t>;
using PortTotals = PortCounterSet<std::uint64_t, std::uint64_t>;

class CPortCounterTotals {
public:
    // One status report of the port from a device that started at
    // dwStartingTime (seconds since 1970, as its identity says).
    void Update(std::uint32_t dwStartingTime, const PortCounts& counts);
    // A Reset Count went to the port. A report sent before the device got it
    // still carries the old counts, so the first report whose counts went
    // down is the reset, not a wrap.
    void NoteResetCount() { m_bResetSent = true; }

    const PortTotals& Totals() const { return m_totals; }

private:
    bool m_bReported = false;
    bool m_bResetSent = false;
    std::uint32_t m_dwStartingTime = 0;
    PortCounts m_last;
    PortTotals m_totals;
};
