// SPDX-License-Identifier: GPL-3.0-or-later
// Port rates and error changes from successive reports: counts that go up,
// wrap past the top of their 32 or 16 bits, are reset by Reset Count or by
// a device that started again, a collector's totals that never wrap, and
// reports too close together to divide by.

#include "port/port_rates.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kStart = 1'700'000'000;

// A report of the device's own counts, as the local link passes them.
PortReport Counts(const PortCounts& counts)
{
    return {1, 2, {counts.txBytes, counts.rxBytes, counts.rxParity, counts.rxFraming, counts.rxOverrun}, true};
}

TEST(PortRates, StepsBetweenReportsTellWrapsFromResets)
{
    struct Step {
        const char* szWhat;
        std::uint32_t dwStartingTime;
        PortCounts counts;
        std::int64_t nNowMs;
        bool bResetSent;
        double dTx;
        double dRx;
        std::uint64_t nNewErrors;
    };
    const Step steps[] = {
        {"counts up", kStart, {1000 + 15'000, 2000 + 30'000, 1, 3, 0}, 25'000, false, 1000.0, 2000.0, 4},
        {"quiet", kStart, {1000 + 15'000, 2000 + 30'000, 1, 3, 0}, 40'000, false, 0.0, 0.0, 0},
        {"bytes wrap at 32 bits",
         kStart,
         {0x100, 32'000, 1, 3, 0},
         41'000,
         false,
         double(0x100000000ull - 16'000 + 0x100),
         0.0,
         0},
        {"errors climb near the 16-bit top", kStart, {0x100, 32'000, 1, 3, 65530}, 42'000, false, 0.0, 0.0, 65530},
        {"errors wrap at 16 bits", kStart, {0x100, 32'000, 1, 3, 4}, 43'000, false, 0.0, 0.0, 10},
        {"Reset Count", kStart, {64, 0, 0, 0, 0}, 44'000, true, 64.0, 0.0, 0},
        {"the device started again", kStart + 600, {10, 20, 2, 0, 0}, 45'000, false, 10.0, 20.0, 2},
    };
    CPortRates rates;
    EXPECT_FALSE(rates.Report(kStart, Counts({1000, 2000, 0, 0, 0}), 10'000).has_value()) << "one report has no rate";
    for (const Step& step : steps) {
        if (step.bResetSent)
            rates.NoteResetCount();
        const std::optional<PortRate> rate = rates.Report(step.dwStartingTime, Counts(step.counts), step.nNowMs);
        ASSERT_TRUE(rate.has_value()) << step.szWhat;
        EXPECT_DOUBLE_EQ(rate->dTxPerSecond, step.dTx) << step.szWhat;
        EXPECT_DOUBLE_EQ(rate->dRxPerSecond, step.dRx) << step.szWhat;
        EXPECT_EQ(rate->NewErrors(), step.nNewErrors) << step.szWhat;
    }
}

// A collector's running totals are past any wrap: past 2^32 they count on
// as they are, and a lower total (a reset, a new start) counts from itself.
TEST(PortRates, RunningTotalsAreTakenAsTheyCome)
{
    constexpr std::uint64_t kHigh = (std::uint64_t(1) << 40) + 5;
    const auto totals = [](std::uint64_t tx, std::uint64_t parity) {
        return PortReport{1, 2, {tx, 0, parity, 0, 0}, false};
    };
    CPortRates rates;
    rates.Report(kStart, totals(kHigh, 70'000), 1000);
    std::optional<PortRate> rate = rates.Report(kStart, totals(kHigh + 4096, 70'003), 2000);
    ASSERT_TRUE(rate.has_value());
    EXPECT_DOUBLE_EQ(rate->dTxPerSecond, 4096.0);
    EXPECT_EQ(rate->NewErrors(), 3u) << "errors past 16 bits are no wrap either";
    rate = rates.Report(kStart, totals(100, 0), 3000);
    ASSERT_TRUE(rate.has_value());
    EXPECT_DOUBLE_EQ(rate->dTxPerSecond, 100.0) << "not a wrap of 32 bits";
    EXPECT_EQ(rate->NewErrors(), 0u);
}

TEST(PortRates, AReportAtTheSameMomentWaitsForTheNext)
{
    CPortRates rates;
    rates.Report(kStart, Counts({0, 0, 0, 0, 0}), 1000);
    EXPECT_FALSE(rates.Report(kStart, Counts({500, 0, 0, 0, 0}), 1000).has_value());
    // Measured from the report before: 1000 bytes over 2 s.
    const std::optional<PortRate> rate = rates.Report(kStart, Counts({1000, 0, 0, 0, 0}), 3000);
    ASSERT_TRUE(rate.has_value());
    EXPECT_DOUBLE_EQ(rate->dTxPerSecond, 500.0);
}

} // namespace
