// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line a benchmark prints for a figure taken over several rounds.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// One figure of every round, from the two sides' figures of that round.
template <typename A, typename B, typename Value>
std::vector<double> PerRound(const std::vector<A>& first, const std::vector<B>& second, Value value)
{
    std::vector<double> values;
    for (std::size_t k = 0; k < first.size() && k < second.size(); ++k)
        values.push_back(value(first[k], second[k]));
    return values;
}

inline void PrintSpread(const char* szName, std::vector<double> values, const char* szUnit)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    std::printf("%-46s min %8.4g  median %8.4g  max %8.4g %s\n", szName, values.front(), values[values.size() / 2],
                values.back(), szUnit);
}

// Registers a benchmark timed by hand over nRounds rounds, runs it after any
// registered before it, then prints the caller's summary of the rounds.
inline int RunRounds(int& argc, char** argv, const char* szName, void (*pBenchmark)(benchmark::State&), int nRounds,
                     void (*pSummary)())
{
    benchmark::RegisterBenchmark(szName, pBenchmark)
        ->Iterations(nRounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pSummary();
    return 0;
}
