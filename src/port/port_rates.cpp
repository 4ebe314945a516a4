// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/port_rates.h"

std::optional<PortRate> CPortRates::Report(std::uint32_t dwStartingTime, const PortReport& report, std::int64_t nNowMs)
{
    if (report.bDeviceCounts)
        m_totals.Update(dwStartingTime, DeviceCountsOf(report));
    const PortTotals now = report.bDeviceCounts ? m_totals.Totals() : report.counters;
    const bool bHad = m_bHave;
    const PortTotals last = m_last;
    const std::int64_t nElapsedMs = nNowMs - m_nLastMs;
    // The same moment again: nothing to divide by; the next report is
    // measured from the one before.
    if (bHad && nElapsedMs <= 0)
        return std::nullopt;
    m_bHave = true;
    m_last = now;
    m_nLastMs = nNowMs;
    if (!bHad)
        return std::nullopt;
    // Totals that started again (a new start of the device) give no rate
    // below zero: the step counts from the new totals.
    const auto step = [](std::uint64_t before, std::uint64_t after) {
        return after >= before ? after - before : after;
    };
    const double dSeconds = double(nElapsedMs) / 1000.0;
    PortRate rate;
    rate.dTxPerSecond = double(step(last.txBytes, now.txBytes)) / dSeconds;
    rate.dRxPerSecond = double(step(last.rxBytes, now.rxBytes)) / dSeconds;
    rate.nNewParity = step(last.rxParity, now.rxParity);
    rate.nNewFraming = step(last.rxFraming, now.rxFraming);
    rate.nNewOverrun = step(last.rxOverrun, now.rxOverrun);
    return rate;
}

QString RateText(double dPerSecond)
{
    if (dPerSecond >= 1024.0 * 1024.0)
        return QStringLiteral("%1 MB").arg(dPerSecond / (1024.0 * 1024.0), 0, 'f', 1);
    if (dPerSecond >= 1024.0)
        return QStringLiteral("%1 KB").arg(dPerSecond / 1024.0, 0, 'f', 1);
    return QString::number(qint64(dPerSecond + 0.5));
}

QString NewErrorsText(const std::optional<PortRate>& rate)
{
    if (!rate)
        return {};
    return rate->NewErrors() ? QStringLiteral("\u25B2 +%1").arg(rate->NewErrors()) : QStringLiteral("0");
}
