// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Rates and error changes of one port from two successive status reports:
// bytes per second sent and received, and how many parity, framing and
// overrun errors came since the report before. For a device's own counts
// the port's running totals (CPortCounterTotals) tell a counter that wrapped
// from one that was reset; totals a collector kept are taken as they come.

#include "devlink/port_report.h"

#include <QString>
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
    std::optional<PortRate> Report(std::uint32_t dwStartingTime, const PortReport& report, std::int64_t nNowMs);
    // A Reset Count went to the port.
    void NoteResetCount() { m_totals.NoteResetCount(); }

private:
    CPortCounterTotals m_totals;
    bool m_bHave = false;
    PortTotals m_last;
    std::int64_t m_nLastMs = 0;
};

// "512", "92.2 KB", "1.5 MB" per second.
QString RateText(double dPerSecond);
// The new errors as the lists show them: rising ones marked ("\u25B2 +3"),
// which a screen reader reads too; empty without a rate.
QString NewErrorsText(const std::optional<PortRate>& rate);
