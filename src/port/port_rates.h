// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Rates and error changes of one port from two successive status reports:
// bytes per second sent and received, and how many parity, framing and
// overrun errors came since the report before. The device's counters are
// unsigned 32-bit, the error counts 16-bit: a counter that went down either
// wrapped (the step past the top is one a serial line can carry in the
// time) or was reset (Reset Count, a device restart), when it counts from
// zero again.

#include <array>
#include <cstdint>
#include <optional>

struct PortCounters {
    std::uint32_t txBytes = 0;
    std::uint32_t rxBytes = 0;
    std::uint32_t rxParity = 0;
    std::uint32_t rxFraming = 0;
    std::uint32_t rxOverrun = 0;
};

struct PortRate {
    double dTxPerSecond = 0;
    double dRxPerSecond = 0;
    std::uint32_t nNewParity = 0;
    std::uint32_t nNewFraming = 0;
    std::uint32_t nNewOverrun = 0;

    std::uint32_t NewErrors() const { return nNewParity + nNewFraming + nNewOverrun; }
};

// A counter's increase from before to now over nElapsedMs, for a counter
// nBits wide (32 for the byte counts, 16 for the error counts): a wrap when
// the way round the top is within dMaxPerSecond and a quarter of the
// range, else a reset (now counted from 0).
std::uint32_t CounterIncrease(std::uint32_t before, std::uint32_t now, std::int64_t nElapsedMs, double dMaxPerSecond,
                              int nBits = 32);

class CPortRates {
public:
    // Far above what a serial port carries (921.6 kbit/s is about 92 KB/s),
    // so a real wrap is never taken for a reset.
    static constexpr double kMaxBytesPerSecond = 4.0 * 1024 * 1024;
    // At most one error per received character.
    static constexpr double kMaxErrorsPerSecond = 128.0 * 1024;

    // The rate since the port's previous report; none for its first report
    // or a report that is not later than the previous one.
    std::optional<PortRate> Report(const PortCounters& counters, std::int64_t nNowMs);
    // Forgets the previous report (the port's device reconnected).
    void Reset() { m_bHave = false; }

private:
    bool m_bHave = false;
    PortCounters m_last;
    std::int64_t m_nLastMs = 0;
};
