// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One port's status as a device source hands it to the windows: its demon
// status and its five counters in 64 bits. The local link passes a device's
// own counts, widened (bytes wrap at 32 bits, errors at 16); a collector
// passes the running totals it keeps across those wraps.

#include "devlink/counter_totals.h"
#include "devlink/wire.h"

#include <cstdint>

// Ports as bits: bit n-1 stands for port n.
using PortMask = std::uint64_t;
static_assert(kMaxPorts <= 64);

inline PortMask PortBit(int nPort)
{
    return nPort >= 1 && nPort <= kMaxPorts ? PortMask(1) << (nPort - 1) : 0;
}

struct PortReport {
    int nPort = 0;
    std::uint8_t demonStatus = 0;
    PortTotals counters;
    // The device's own counts, which wrap; false: running totals, which
    // only start again (a reset, a new start of the device).
    bool bDeviceCounts = true;
};

// A device's status report as the local link passes it on.
inline PortReport PortReportOf(const PortStatus& status)
{
    return {status.port,
            status.demonStatus,
            {status.txBytes, status.rxBytes, status.rxParity, status.rxFraming, status.rxOverrun},
            true};
}

// The device's own counts of a report that carries them.
inline PortCounts DeviceCountsOf(const PortReport& report)
{
    return {std::uint32_t(report.counters.txBytes), std::uint32_t(report.counters.rxBytes),
            std::uint16_t(report.counters.rxParity), std::uint16_t(report.counters.rxFraming),
            std::uint16_t(report.counters.rxOverrun)};
}
