// SPDX-License-Identifier: GPL-3.0-or-later
// Port rates and error changes from successive reports: wraps of the 32-bit
// byte counts and the 16-bit error counts, resets, and reports too close
// together to divide by.

#include "port/port_rates.h"

#include <gtest/gtest.h>

namespace {

TEST(CounterIncrease, TellsAWrapFromAReset)
{
    struct Case {
        const char* szWhat;
        std::uint32_t before;
        std::uint32_t now;
        std::int64_t nElapsedMs;
        int nBits;
        std::uint32_t expected;
    };
    const double dMax = CPortRates::kMaxBytesPerSecond;
    const Case cases[] = {
        {"counts up", 1000, 1500, 15000, 32, 500},
        {"unchanged", 7, 7, 15000, 32, 0},
        {"32-bit wrap", 0xFFFFFF00u, 0x100, 15000, 32, 0x200},
        {"wrap at the very top", 0xFFFFFFFFu, 0, 1000, 32, 1},
        {"reset to zero", 5'000'000, 0, 15000, 32, 0},
        {"reset and counted on", 5'000'000, 300, 15000, 32, 300},
        // Further round the top than the line could carry meanwhile: a reset.
        {"too far for a wrap", 0x80000000u, 0x10, 15000, 32, 0x10},
        {"16-bit error wrap", 65530, 5, 15000, 16, 11},
        {"16-bit error reset", 40000, 3, 15000, 16, 3},
    };
    for (const Case& c : cases) {
        const double dLimit = c.nBits == 16 ? CPortRates::kMaxErrorsPerSecond : dMax;
        EXPECT_EQ(CounterIncrease(c.before, c.now, c.nElapsedMs, dLimit, c.nBits), c.expected) << c.szWhat;
    }
}

TEST(PortRates, RatesAndNewErrorsComeFromTheReportBefore)
{
    CPortRates rates;
    EXPECT_FALSE(rates.Report({1000, 2000, 0, 0, 0}, 10'000).has_value()) << "one report has no rate";
    const std::optional<PortRate> rate = rates.Report({1000 + 15'000, 2000 + 30'000, 1, 3, 0}, 25'000);
    ASSERT_TRUE(rate.has_value());
    EXPECT_DOUBLE_EQ(rate->dTxPerSecond, 1000.0);
    EXPECT_DOUBLE_EQ(rate->dRxPerSecond, 2000.0);
    EXPECT_EQ(rate->nNewParity, 1u);
    EXPECT_EQ(rate->nNewFraming, 3u);
    EXPECT_EQ(rate->NewErrors(), 4u);
    // A report at the same moment again: nothing to divide by, and the
    // earlier report stays the reference.
    EXPECT_FALSE(rates.Report({99'999, 99'999, 1, 3, 0}, 25'000).has_value());
    const std::optional<PortRate> quiet = rates.Report({1000 + 15'000, 2000 + 30'000, 1, 3, 0}, 40'000);
    ASSERT_TRUE(quiet.has_value());
    EXPECT_DOUBLE_EQ(quiet->dTxPerSecond, 0.0);
    EXPECT_EQ(quiet->NewErrors(), 0u);
    // The byte count wraps while the errors are reset (Reset Count).
    rates.Report({0xFFFFFFF0u, 32'000, 1, 3, 0}, 41'000);
    const std::optional<PortRate> wrapped = rates.Report({0x10, 32'000, 0, 0, 0}, 42'000);
    ASSERT_TRUE(wrapped.has_value());
    EXPECT_DOUBLE_EQ(wrapped->dTxPerSecond, 32.0);
    EXPECT_EQ(wrapped->NewErrors(), 0u);
    rates.Reset();
    EXPECT_FALSE(rates.Report({1, 1, 1, 1, 1}, 60'000).has_value()) << "a reconnection starts again";
}

} // namespace
