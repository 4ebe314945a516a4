// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Rates and error changes of one port from two successive status reports:
// bytes per second sent and received, and how many parity, framing and
// overrun errors came since the report before. The port's running totals
// (CPortCounterTotals) tell a counter that wrapped from one that was reset.

#include "devlink/counter_totals.h"

#include <cstdint>
#include <optional>

struct PortRate {
    double dTxPerSecond = 0;
    double dRxPerSecond = 0;
    std::uint64_t nNewParity = 0;
    std::uint64_t nNewFraming = 0;
    std::uint64_t nNewOverrun = 0;

    std::uint64_t NewErrors() const { return nNewParity + nNewFraming + nNewOverrun; }
};

class CPortRates {
public:
    // The rate since the port's previous report; none for its first report
    // or a report that is not later than the previous one.
    std::optional<PortRate> Report(std::uint32_t dwStartingTime, const PortCounts& counts, std::int64_t nNowMs);
    // A Reset Count went to the port.
    void NoteResetCount() { m_totals.NoteResetCount(); }

private:
    CPortCounterTotals m_totals;
    bool m_bHave = false;
    PortTotals m_last;
    std::int64_t m_nLastMs = 0;
};
