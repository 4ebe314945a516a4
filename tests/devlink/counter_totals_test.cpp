// SPDX-License-Identifier: GPL-3.0-or-later
// 64-bit totals of a port's counters: wraps of the device's 32-bit byte and
// 16-bit error counts, device restarts and Reset Count.

#include "devlink/counter_totals.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Replays scripted reports and Reset Count marks into a fresh CPortCounterTotals and compares the
// five totals at the end. Report, Restarted and kResetCount build the steps of a case, and a
// single test body runs them in order, so a case states the final totals and not those in between.
// The starting time sent with a report separates a restart from a wrap: a lower count with the
// same time adds a turn, while another time starts the totals afresh.
constexpr std::uint32_t kStart = 1766000000;
// One full turn of a 32-bit byte count. The cast must come before the shift, since shifting a
// 32-bit one by 32 places is undefined.
constexpr std::uint64_t k2To32 = std::uint64_t(1) << 32;

// A report from a device that started at dwStart; or, with bResetCount, a
// Reset Count sent to the port.
struct Step {
    std::uint32_t dwStart = kStart;
    PortCounts counts;
    // When set, the test body calls NoteResetCount and reads neither dwStart nor counts.
    bool bResetCount = false;
};

// An omitted count is a reported zero, not an absent one: Report(1, 10) followed by Report(2)
// would make the receive count wrap.
Step Report(std::uint32_t tx, std::uint32_t rx = 0, std::uint16_t parity = 0, std::uint16_t framing = 0,
            std::uint16_t overrun = 0, std::uint32_t dwStart = kStart)
{
    return {dwStart, {tx, rx, parity, framing, overrun}, false};
}
Step Restarted(std::uint32_t dwStart, std::uint32_t tx)
{
    return Report(tx, 0, 0, 0, 0, dwStart);
}
const Step kResetCount{kStart, {}, true};

struct TotalsCase {
    const char* szName;
    std::vector<Step> steps;
    PortTotals expected;
};

// GoogleTest finds this by argument lookup and prints the sentence on a failure instead of the
// bytes of the case.
void PrintTo(const TotalsCase& c, std::ostream* os)
{
    *os << c.szName;
}

class CCounterTotalsTest : public ::testing::TestWithParam<TotalsCase> {};

TEST_P(CCounterTotalsTest, AddsWrapsAndRestartsOnResets)
{
    CPortCounterTotals totals;
    for (const Step& step : GetParam().steps) {
        if (step.bResetCount)
            totals.NoteResetCount();
        else
            totals.Update(step.dwStart, step.counts);
    }
    // The fields are compared one by one with EXPECT, so a failure names the count that is off and
    // the others are still checked.
    const PortTotals& got = totals.Totals();
    const PortTotals& want = GetParam().expected;
    EXPECT_EQ(got.txBytes, want.txBytes);
    EXPECT_EQ(got.rxBytes, want.rxBytes);
    EXPECT_EQ(got.rxParity, want.rxParity);
    EXPECT_EQ(got.rxFraming, want.rxFraming);
    EXPECT_EQ(got.rxOverrun, want.rxOverrun);
}

// Expected totals can be followed by hand. Parity going from 65000 to 10 adds 536 to the turn and
// 10 after it, giving 65546. With 1000, Reset Count, 5, 4294967290 and 4, the drop to 5 is the
// reset and the drop to 4 is a wrap, giving 2^32 + 4. Test names may not hold spaces, so the index
// stands in for szName; a case put in the middle renumbers those behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CCounterTotalsTest,
    ::testing::Values(
        TotalsCase{
            "first report is taken as it is", {Report(4000000000u, 17, 1, 2, 65535)}, {4000000000u, 17, 1, 2, 65535}},
        TotalsCase{"counts going up add their difference",
                   {Report(100, 10, 1, 1, 1), Report(250, 10, 3, 1, 9)},
                   {250, 10, 3, 1, 9}},
        TotalsCase{"same counts change nothing", {Report(7, 7, 7, 7, 7), Report(7, 7, 7, 7, 7)}, {7, 7, 7, 7, 7}},
        TotalsCase{"a lower byte count with the same start is a wrap",
                   {Report(4294967000u, 5), Report(100, 6)},
                   {k2To32 + 100, 6, 0, 0, 0}},
        TotalsCase{"a wrap to exactly zero", {Report(4294967295u), Report(0)}, {k2To32, 0, 0, 0, 0}},
        TotalsCase{"two wraps add two turns",
                   {Report(4294967000u), Report(100), Report(4294967200u), Report(50)},
                   {2 * k2To32 + 50, 0, 0, 0, 0}},
        TotalsCase{"error counts wrap at 16 bits",
                   {Report(0, 0, 65000, 60000, 65535), Report(0, 0, 10, 60001, 0)},
                   {0, 0, 65546, 60001, 65536}},
        TotalsCase{"a new starting time restarts the totals from the device's counts",
                   {Report(4294967000u, 900, 9), Report(100, 1000, 9), Restarted(kStart + 60, 30)},
                   {30, 0, 0, 0, 0}},
        TotalsCase{"a restarted device that already counted past the old value is still a restart",
                   {Report(100, 100), Report(200, 100, 0, 0, 0, kStart + 5)},
                   {200, 100, 0, 0, 0}},
        TotalsCase{"counting goes on after a restart",
                   {Report(500), Restarted(kStart + 1, 10), Restarted(kStart + 1, 15)},
                   {15, 0, 0, 0, 0}},
        TotalsCase{"Reset Count: the lower counts that follow are the reset",
                   {Report(4294967000u), Report(100), kResetCount, Report(20, 0, 1)},
                   {20, 0, 1, 0, 0}},
        TotalsCase{"Reset Count: a report sent before it still counts on",
                   {Report(1000, 50), kResetCount, Report(1200, 60), Report(3, 0)},
                   {3, 0, 0, 0, 0}},
        TotalsCase{"Reset Count is used up by the reset: a later lower count wraps again",
                   {Report(1000), kResetCount, Report(5), Report(4294967290u), Report(4)},
                   {k2To32 + 4, 0, 0, 0, 0}},
        TotalsCase{"Reset Count before the first report: an old first report, then the reset",
                   {kResetCount, Report(800), Report(2)},
                   {2, 0, 0, 0, 0}},
        TotalsCase{"a device restart uses up a Reset Count",
                   {Report(1000), kResetCount, Restarted(kStart + 9, 0), Restarted(kStart + 9, 4294967290u),
                    Restarted(kStart + 9, 1)},
                   {k2To32 + 1, 0, 0, 0, 0}},
        TotalsCase{"Reset Count alone reports nothing", {kResetCount}, {}}),
    [](const ::testing::TestParamInfo<TotalsCase>& info) { return "case" + std::to_string(info.index); });

} // namespace
