// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The collector's own metrics: its build, the process's CPU, memory and
// descriptors as Prometheus clients name them, and how long the previous
// scrape took.

#include <QByteArray>
#include <cstdint>

struct ProcessSample {
    double cpuSeconds = 0;
    std::uint64_t residentBytes = 0;
    int nOpenFds = 0;
    std::uint64_t nMaxFds = 0;
    double startTimeSeconds = 0; // since 1970
};

// This process now, from /proc and getrusage.
ProcessSample ReadProcessSample();
// lastScrapeSeconds < 0: no scrape answered yet.
void WriteProcessMetrics(const ProcessSample& process, double lastScrapeSeconds, QByteArray& out);
