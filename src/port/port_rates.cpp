// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/port_rates.h"

#include <algorithm>

std::uint32_t CounterIncrease(std::uint32_t before, std::uint32_t now, std::int64_t nElapsedMs, double dMaxPerSecond,
                              int nBits)
{
    if (now >= before)
        return now - before;
    const std::uint64_t modulus = std::uint64_t(1) << nBits;
    const auto wrapped = std::uint32_t((modulus + now - before) % modulus);
    // Past the top by more than a quarter of the range is taken for a reset
    // too: a counter read every few seconds does not go round that far.
    const double dMost = std::min(dMaxPerSecond * double(nElapsedMs) / 1000.0, double(modulus / 4));
    return double(wrapped) <= dMost ? wrapped : now;
}

std::optional<PortRate> CPortRates::Report(const PortCounters& counters, std::int64_t nNowMs)
{
    const bool bHad = m_bHave;
    const PortCounters last = m_last;
    const std::int64_t nElapsedMs = nNowMs - m_nLastMs;
    if (bHad && nElapsedMs <= 0)
        return std::nullopt; // the same moment again: nothing to divide by
    m_bHave = true;
    m_last = counters;
    m_nLastMs = nNowMs;
    if (!bHad)
        return std::nullopt;
    const auto increase = [&](std::uint32_t before, std::uint32_t now) {
        return CounterIncrease(before, now, nElapsedMs, kMaxBytesPerSecond);
    };
    const auto newErrors = [&](std::uint32_t before, std::uint32_t now) {
        return CounterIncrease(before, now, nElapsedMs, kMaxErrorsPerSecond, 16);
    };
    const double dSeconds = double(nElapsedMs) / 1000.0;
    PortRate rate;
    rate.dTxPerSecond = increase(last.txBytes, counters.txBytes) / dSeconds;
    rate.dRxPerSecond = increase(last.rxBytes, counters.rxBytes) / dSeconds;
    rate.nNewParity = newErrors(last.rxParity, counters.rxParity);
    rate.nNewFraming = newErrors(last.rxFraming, counters.rxFraming);
    rate.nNewOverrun = newErrors(last.rxOverrun, counters.rxOverrun);
    return rate;
}
