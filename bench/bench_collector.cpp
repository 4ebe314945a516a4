// SPDX-License-Identifier: GPL-3.0-or-later
// The collector's figures: one scrape of 256 devices with 48 ports each
// (page time and size, plain and gzip), and the tavimoor-collector program at
// full load (simulated devices reporting every port every second, from
// tavimoor-devsim in a process of its own): its resident memory, its CPU
// share of one core, and scrapes over loopback while it runs. The console's
// load (256 x 48), and 256 and 2,048 devices of 4 ports to show how the
// collector grows with its table (--slots).

#include "collector_probe.h"
#include "exposition.h"
#include "gzip_body.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

// Two kinds of measurement share this program. The page benchmarks build a synthetic fleet in
// memory and time writing its exposition, plain and gzipped. The load benchmark starts the
// collector and the device simulator as separate processes, then samples the collector's CPU and
// memory through a fixed series of idle and scraped phases. Its figures are kept in a global map,
// from which main prints a summary after all runs.
constexpr int kDevices = 256;
constexpr int kLoadSeconds = 20;
constexpr int kScrapes = 20;

// ---- one page ------------------------------------------------------------

struct Fleet {
    // The sample points into infos and ports, so neither vector may be resized once it is filled.
    // Moving a Fleet keeps the pointers good, but a copy's sample would still point into the
    // original.
    std::vector<DeviceInfo> infos;
    std::vector<std::array<PortSample, kMaxPorts>> ports;
    FleetSample sample;
};

// 256 devices of 48 ports with counters as a day of traffic leaves them.
Fleet MakeFleet()
{
    Fleet fleet;
    // Both vectors get their full size first, since the loop below stores addresses of their
    // elements.
    fleet.infos.resize(kDevices);
    fleet.ports.resize(kDevices);
    // A fixed seed gives the same counters in every run, so page sizes can be compared between
    // runs.
    std::mt19937 rng(7);
    for (int d = 0; d < kDevices; ++d) {
        DeviceInfo& info = fleet.infos[std::size_t(d)];
        std::memset(&info, 0, sizeof info);
        // The last two bytes carry the index, which keeps the addresses distinct even beyond 256
        // devices: 255 ends in 00 FF, 256 would end in 01 00.
        const std::uint8_t mac[6] = {0x00, 0x90, 0xE8, 0x01, std::uint8_t(d >> 8), std::uint8_t(d)};
        std::memcpy(info.mac, mac, 6);
        // Names, groups and halls follow from the index: device 5 is DS-Plant-C-005 in Plant-C,
        // Hall 5.
        std::snprintf(info.name, sizeof info.name, "DS-Plant-%c-%03d", 'A' + d % 3, d);
        std::snprintf(info.group, sizeof info.group, "Plant-%c", 'A' + d % 3);
        std::snprintf(info.location, sizeof info.location, "Hall %d", d % 7);
        const std::uint8_t ip[4] = {10, std::uint8_t(d % 3), 0, std::uint8_t(d)};
        std::memcpy(info.ip, ip, 4);
        info.portCount = kMaxPorts;
        // The first two counters span the generator's whole 32-bit range and so print with up to
        // ten digits, while the other three stay below 50 or 10. This mix of lengths affects the
        // page size.
        for (PortSample& port : fleet.ports[std::size_t(d)])
            port = {true, 2, {rng(), rng(), rng() % 50, rng() % 50, rng() % 10}};
        fleet.sample.devices.push_back({&info, true, 1766080000000 + d, fleet.ports[std::size_t(d)].data()});
    }
    fleet.sample.nConnected = kDevices;
    fleet.sample.nSlotsInUse = kDevices;
    fleet.sample.nSlots = kDevices;
    return fleet;
}

void BM_Page256x48(benchmark::State& state)
{
    const Fleet fleet = MakeFleet();
    qsizetype size = 0;
    for (auto _ : state) {
        // A new, empty buffer each time, so growing it is part of the measured cost.
        QByteArray page;
        WriteExposition(fleet.sample, page);
        size = page.size();
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["page_bytes"] = double(size);
}

void BM_Page256x48Gzip(benchmark::State& state)
{
    const Fleet fleet = MakeFleet();
    qsizetype size = 0;
    for (auto _ : state) {
        // The callback writes one numbered part of the page into the buffer it is handed, so the
        // time covers both writing the text and compressing it.
        const QByteArray packed = GzipCompressParts(
            kExpositionParts, [&fleet](int nPart, QByteArray& out) { WriteExpositionPart(fleet.sample, nPart, out); });
        size = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["gzip_bytes"] = double(size);
}

// ---- the program at full load --------------------------------------------

struct LoadShape {
    int nDevices;
    int nPorts;
};

// When bReady is false the measurements are all still 0 and mean nothing. CPU shares are
// fractions: 0.006 is printed as 0.60 %.
struct LoadFigures {
    LoadShape shape{0, 0};
    bool bReady = false;
    double dCpuShare = 0;         // of one core, without scrapes
    double dCpuShareScraped = 0;  // with one gzip scrape a second
    long nRssKiB = 0;             // at full load, before the timed scrapes
    long nGzipPeakRssKiB = 0;     // up to the end of the gzip scrapes
    long nRssAfterGzipKiB = 0;    // 3 s after them
    long nRssAfterScrapesKiB = 0; // 3 s after the plain ones
    long nPeakRssKiB = 0;
    double dScrapeMedianMs = 0, dScrapeMaxMs = 0, dGzipScrapeMedianMs = 0, dGzipScrapeMaxMs = 0;
    qsizetype nPageBytes = 0, nGzipBytes = 0;
};

// Takes a copy, so sorting leaves the caller's order alone. For 20 values it returns index 10, the
// 11th smallest; for none, 0.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The phases run in a fixed order: 3 s to settle, 20 s without scrapes, 20 gzip scrapes, 3 s of
// rest, 20 plain scrapes, 3 s of rest. Gzip goes first so that its peak memory is read before any
// plain page has been served. One run therefore takes at least 69 s.
LoadFigures RunFullLoad(LoadShape shape)
{
    LoadFigures figures;
    figures.shape = shape;
    CLoadedCollector loaded;
    if (loaded.Start(QStringLiteral(NMS_COLLECTOR_PROGRAM), QStringLiteral(NMS_DEVSIM_PROGRAM), shape.nDevices,
                     shape.nPorts)) {
        const quint16 metricsPort = loaded.MetricsPort();
        figures.bReady = true;
        QThread::sleep(3); // let the connection burst settle and the page's memory go back
        const qint64 pid = loaded.Pid();
        ProcessUsage before = ReadProcessUsage(pid);
        QElapsedTimer window;
        window.start();
        QThread::sleep(kLoadSeconds);
        ProcessUsage after = ReadProcessUsage(pid);
        // CPU time used divided by the measured time, not by the nominal 20 s, since a sleep can
        // overrun: 0.12 s of CPU over 20 s gives 0.006.
        figures.dCpuShare = (after.dCpuSeconds - before.dCpuSeconds) / (double(window.nsecsElapsed()) / 1e9);
        figures.nRssKiB = after.nRssKiB;

        // Scrapes as Prometheus makes them (gzip), then plain ones; one a second.
        std::vector<double> plain, packed;
        // A fresh baseline, so the CPU of the unscraped window is not counted again.
        before = ReadProcessUsage(pid);
        window.restart();
        for (int i = 0; i < kScrapes; ++i) {
            const Scrape b = TimedGet(metricsPort, "/metrics", true);
            packed.push_back(b.dMs);
            figures.nGzipBytes = b.body.size();
            // The pause follows the scrape, so the period is 1 s plus the scrape's own time. The
            // share below is therefore divided by the elapsed time, not by kScrapes.
            QThread::msleep(1000);
        }
        // Read before the 3 s rest, which would otherwise dilute the share with idle time.
        after = ReadProcessUsage(pid);
        const double seconds = double(window.nsecsElapsed()) / 1e9;
        figures.dCpuShareScraped = (after.dCpuSeconds - before.dCpuSeconds) / seconds;
        QThread::sleep(3);
        const ProcessUsage gzipSettled = ReadProcessUsage(pid);
        figures.nGzipPeakRssKiB = gzipSettled.nPeakRssKiB;
        figures.nRssAfterGzipKiB = gzipSettled.nRssKiB;
        for (int i = 0; i < kScrapes; ++i) {
            const Scrape a = TimedGet(metricsPort, "/metrics", false);
            plain.push_back(a.dMs);
            figures.nPageBytes = a.body.size();
            QThread::msleep(1000);
        }
        figures.dScrapeMedianMs = Median(plain);
        // Dereferencing the maximum needs at least one value, so kScrapes must stay above 0.
        figures.dScrapeMaxMs = *std::max_element(plain.begin(), plain.end());
        figures.dGzipScrapeMedianMs = Median(packed);
        figures.dGzipScrapeMaxMs = *std::max_element(packed.begin(), packed.end());
        QThread::sleep(3);
        const ProcessUsage settled = ReadProcessUsage(pid);
        figures.nPeakRssKiB = settled.nPeakRssKiB;
        figures.nRssAfterScrapesKiB = settled.nRssKiB;
    }
    return figures;
}

// Each run's figures, by devices and ports, for the summary.
std::map<std::pair<int, int>, LoadFigures> g_loads;

void BM_FullLoadProgram(benchmark::State& state, LoadShape shape)
{
    for (auto _ : state) {
        // Stored even when the start failed; PrintSummary then skips the entry. Running the same
        // shape again replaces its earlier figures.
        LoadFigures& load = g_loads[{shape.nDevices, shape.nPorts}] = RunFullLoad(shape);
        // Manual timing needs a value, and this one is always the nominal 20 s. The results are in
        // the counters, not in the reported time.
        state.SetIterationTime(kLoadSeconds);
        if (!load.bReady) {
            state.SkipWithError("the fleet did not report every port");
            return;
        }
        state.counters["cpu_pct_of_core"] = 100 * load.dCpuShare;
        state.counters["cpu_pct_scraped_1s"] = 100 * load.dCpuShareScraped;
        state.counters["rss_kib"] = double(load.nRssKiB);
        state.counters["rss_after_scrapes_kib"] = double(load.nRssAfterScrapesKiB);
        state.counters["gzip_peak_rss_kib"] = double(load.nGzipPeakRssKiB);
        state.counters["peak_rss_kib"] = double(load.nPeakRssKiB);
        state.counters["scrape_ms"] = load.dScrapeMedianMs;
        state.counters["gzip_scrape_ms"] = load.dGzipScrapeMedianMs;
    }
}

void PrintSummary(const LoadFigures& f)
{
    if (!f.bReady)
        return;
    std::printf("\ntavimoor-collector with %d devices x %d ports reporting every second:\n", f.shape.nDevices,
                f.shape.nPorts);
    std::printf("  cpu %.2f %% of one core without scrapes (goal < 1 %%), %.2f %% with a gzip scrape every second\n",
                100 * f.dCpuShare, 100 * f.dCpuShareScraped);
    std::printf("  rss %ld KiB at full load (goal < 30 MB); with gzip scrapes peak %ld KiB, %ld KiB 3 s after;\n"
                "  with plain scrapes too peak %ld KiB, %ld KiB 3 s after\n",
                f.nRssKiB, f.nGzipPeakRssKiB, f.nRssAfterGzipKiB, f.nPeakRssKiB, f.nRssAfterScrapesKiB);
    std::printf(
        "  scrape over loopback: plain %lld bytes, median %.1f ms, max %.1f ms; gzip %lld bytes, median %.1f ms, "
        "max %.1f ms (goal < 10 ms, < 2 MB)\n",
        static_cast<long long>(f.nPageBytes), f.dScrapeMedianMs, f.dScrapeMaxMs, static_cast<long long>(f.nGzipBytes),
        f.dGzipScrapeMedianMs, f.dGzipScrapeMaxMs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("Page256x48", BM_Page256x48)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Page256x48Gzip", BM_Page256x48Gzip)->Unit(benchmark::kMillisecond);
    const std::pair<const char*, LoadShape> loads[] = {
        {"FullLoadProgram", {kDevices, kMaxPorts}},
        {"FullLoadProgram256x4", {256, 4}},
        {"FullLoadProgram2048x4", {2048, 4}},
    };
    // The shape is passed on as the function's second argument. One iteration per shape, because
    // each run takes over a minute.
    for (const auto& [name, shape] : loads)
        benchmark::RegisterBenchmark(name, BM_FullLoadProgram, shape)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The map sorts by devices, then ports, so the summaries come as 256 x 4, 256 x 48, 2048 x 4,
    // whatever order they ran in. A load that was filtered out has no entry.
    for (const auto& [shape, figures] : g_loads)
        PrintSummary(figures);
    return 0;
}
