// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 64-bit running totals of one port's counters. A device counts bytes in 32
// bits and receive errors in 16 bits; a count that goes down while the
// device keeps its starting time has wrapped, while a new starting time or a
// Reset Count starts the totals again from the device's own counts.

#include <cstdint>

// The counters of one port status report, in host order.
struct PortCounts {
    std::uint32_t txBytes = 0;
    std::uint32_t rxBytes = 0;
    std::uint16_t rxParity = 0;
    std::uint16_t rxFraming = 0;
    std::uint16_t rxOverrun = 0;
};

struct PortTotals {
    std::uint64_t txBytes = 0;
    std::uint64_t rxBytes = 0;
    std::uint64_t rxParity = 0;
    std::uint64_t rxFraming = 0;
    std::uint64_t rxOverrun = 0;
};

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
