// SPDX-License-Identifier: GPL-3.0-or-later
// The collector's figures: one scrape of 256 devices with 48 ports each
// (page time and size, plain and gzip), and the tavimoor-collector program at
// the console's full load (256 simulated devices reporting 48 ports every
// second, from tavimoor-devsim in a process of its own): its resident memory,
// its CPU share of one core, and scrapes over loopback while it runs.

#include "exposition.h"
#include "gzip_body.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr int kDevices = 256;
constexpr int kLoadSeconds = 20;
constexpr int kScrapes = 20;

// ---- one page ------------------------------------------------------------

struct Fleet {
    std::vector<DeviceInfo> infos;
    std::vector<std::array<PortSample, kMaxPorts>> ports;
    FleetSample sample;
};

// 256 devices of 48 ports with counters as a day of traffic leaves them.
Fleet MakeFleet()
{
    Fleet fleet;
    fleet.infos.resize(kDevices);
    fleet.ports.resize(kDevices);
    std::mt19937 rng(7);
    for (int d = 0; d < kDevices; ++d) {
        DeviceInfo& info = fleet.infos[std::size_t(d)];
        std::memset(&info, 0, sizeof info);
        const std::uint8_t mac[6] = {0x00, 0x90, 0xE8, 0x01, std::uint8_t(d >> 8), std::uint8_t(d)};
        std::memcpy(info.mac, mac, 6);
        std::snprintf(info.name, sizeof info.name, "DS-Plant-%c-%03d", 'A' + d % 3, d);
        std::snprintf(info.group, sizeof info.group, "Plant-%c", 'A' + d % 3);
        std::snprintf(info.location, sizeof info.location, "Hall %d", d % 7);
        const std::uint8_t ip[4] = {10, std::uint8_t(d % 3), 0, std::uint8_t(d)};
        std::memcpy(info.ip, ip, 4);
        info.portCount = kMaxPorts;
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
        const QByteArray packed = GzipCompressParts(
            kExpositionParts, [&fleet](int nPart, QByteArray& out) { WriteExpositionPart(fleet.sample, nPart, out); });
        size = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["gzip_bytes"] = double(size);
}

// ---- the program at full load --------------------------------------------

struct ProcessSample {
    double dCpuSeconds = 0;
    long nRssKiB = 0;
    long nPeakRssKiB = 0;
};

ProcessSample SampleProcess(qint64 pid)
{
    ProcessSample sample;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // Fields after the command's closing parenthesis; utime and stime
        // are the 14th and 15th of the whole line.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            sample.dCpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                sample.nRssKiB = line.mid(6).trimmed().split(' ').front().toLong();
            else if (line.startsWith("VmHWM:"))
                sample.nPeakRssKiB = line.mid(6).trimmed().split(' ').front().toLong();
        }
    }
    return sample;
}

struct Scrape {
    int nStatus = 0;
    QByteArray body;
    double dMs = 0;
};

// A blocking GET: the collector runs in another process.
Scrape Get(quint16 port, const QByteArray& path, bool gzip)
{
    Scrape scrape;
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return scrape;
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                 + (gzip ? QByteArray("Accept-Encoding: gzip\r\n") : QByteArray()) + "\r\n");
    QByteArray received;
    qsizetype length = -1, bodyStart = -1;
    while (socket.waitForReadyRead(10000) || socket.bytesAvailable() > 0) {
        received += socket.readAll();
        if (bodyStart < 0 && (bodyStart = received.indexOf("\r\n\r\n")) >= 0) {
            bodyStart += 4;
            static const QRegularExpression contentLength(QStringLiteral("(?i)content-length: *(\\d+)"));
            const auto match = contentLength.match(QString::fromLatin1(received.left(bodyStart)));
            length = match.hasMatch() ? match.captured(1).toLongLong() : -1;
        }
        if (bodyStart >= 0 && length >= 0 && received.size() - bodyStart >= length)
            break;
    }
    scrape.dMs = double(timer.nsecsElapsed()) / 1e6;
    if (bodyStart < 0)
        return scrape;
    scrape.nStatus = received.mid(9, 3).toInt();
    scrape.body = received.mid(bodyStart, length);
    return scrape;
}

int CountLines(const QByteArray& page, const QByteArray& start)
{
    int n = 0;
    for (const QByteArray& line : page.split('\n'))
        n += line.startsWith(start) ? 1 : 0;
    return n;
}

struct LoadFigures {
    bool bReady = false;
    double dCpuShare = 0;  // of one core, without scrapes
    double dCpuShareScraped = 0; // with one gzip scrape a second
    long nRssKiB = 0;            // at full load, before the timed scrapes
    long nGzipPeakRssKiB = 0;     // up to the end of the gzip scrapes
    long nRssAfterGzipKiB = 0;    // 3 s after them
    long nRssAfterScrapesKiB = 0; // 3 s after the plain ones
    long nPeakRssKiB = 0;
    double dScrapeMedianMs = 0, dScrapeMaxMs = 0, dGzipScrapeMedianMs = 0, dGzipScrapeMaxMs = 0;
    qsizetype nPageBytes = 0, nGzipBytes = 0;
};

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

LoadFigures RunFullLoad()
{
    LoadFigures figures;
    QProcess collector;
    collector.start(QStringLiteral(NMS_COLLECTOR_PROGRAM),
                    {QStringLiteral("--device-port"), QStringLiteral("0"), QStringLiteral("--metrics-listen"),
                     QStringLiteral("127.0.0.1:0")});
    static const QRegularExpression ready(QStringLiteral("devices on port (\\d+), metrics at http://.*:(\\d+)/metrics"));
    QByteArray errors;
    QRegularExpressionMatch match;
    for (int i = 0; i < 100 && !match.hasMatch(); ++i) {
        collector.waitForReadyRead(100);
        errors += collector.readAllStandardError();
        match = ready.match(QString::fromUtf8(errors));
    }
    if (!match.hasMatch())
        return figures;
    const quint16 metricsPort = quint16(match.captured(2).toUInt());
    QProcess fleet;
    fleet.setStandardOutputFile(QProcess::nullDevice());
    fleet.start(QStringLiteral(NMS_DEVSIM_PROGRAM), {QStringLiteral("--port"), match.captured(1),
                                                   QStringLiteral("--count"), QString::number(kDevices),
                                                   QStringLiteral("--ports"), QString::number(kMaxPorts)});
    QElapsedTimer wait;
    wait.start();
    Scrape page;
    while (wait.elapsed() < 120000) {
        page = Get(metricsPort, "/metrics", false);
        if (CountLines(page.body, "tavimoor_port_tx_bytes_total{") == kDevices * kMaxPorts)
            break;
        QThread::msleep(500);
    }
    if (CountLines(page.body, "tavimoor_port_tx_bytes_total{") == kDevices * kMaxPorts) {
        figures.bReady = true;
        QThread::sleep(3); // let the connection burst settle and the page's memory go back
        const qint64 pid = collector.processId();
        ProcessSample before = SampleProcess(pid);
        QElapsedTimer window;
        window.start();
        QThread::sleep(kLoadSeconds);
        ProcessSample after = SampleProcess(pid);
        figures.dCpuShare = (after.dCpuSeconds - before.dCpuSeconds) / (double(window.nsecsElapsed()) / 1e9);
        figures.nRssKiB = after.nRssKiB;

        // Scrapes as Prometheus makes them (gzip), then plain ones; one a second.
        std::vector<double> plain, packed;
        before = SampleProcess(pid);
        window.restart();
        for (int i = 0; i < kScrapes; ++i) {
            const Scrape b = Get(metricsPort, "/metrics", true);
            packed.push_back(b.dMs);
            figures.nGzipBytes = b.body.size();
            QThread::msleep(1000);
        }
        after = SampleProcess(pid);
        const double seconds = double(window.nsecsElapsed()) / 1e9;
        figures.dCpuShareScraped = (after.dCpuSeconds - before.dCpuSeconds) / seconds;
        QThread::sleep(3);
        const ProcessSample gzipSettled = SampleProcess(pid);
        figures.nGzipPeakRssKiB = gzipSettled.nPeakRssKiB;
        figures.nRssAfterGzipKiB = gzipSettled.nRssKiB;
        for (int i = 0; i < kScrapes; ++i) {
            const Scrape a = Get(metricsPort, "/metrics", false);
            plain.push_back(a.dMs);
            figures.nPageBytes = a.body.size();
            QThread::msleep(1000);
        }
        figures.dScrapeMedianMs = Median(plain);
        figures.dScrapeMaxMs = *std::max_element(plain.begin(), plain.end());
        figures.dGzipScrapeMedianMs = Median(packed);
        figures.dGzipScrapeMaxMs = *std::max_element(packed.begin(), packed.end());
        QThread::sleep(3);
        const ProcessSample settled = SampleProcess(pid);
        figures.nPeakRssKiB = settled.nPeakRssKiB;
        figures.nRssAfterScrapesKiB = settled.nRssKiB;
    }
    fleet.terminate();
    fleet.waitForFinished(15000);
    collector.terminate();
    collector.waitForFinished(15000);
    return figures;
}

std::optional<LoadFigures> g_load;

void BM_FullLoadProgram(benchmark::State& state)
{
    for (auto _ : state) {
        g_load = RunFullLoad();
        state.SetIterationTime(kLoadSeconds);
        if (!g_load->bReady) {
            state.SkipWithError("the fleet did not report every port");
            return;
        }
        state.counters["cpu_pct_of_core"] = 100 * g_load->dCpuShare;
        state.counters["cpu_pct_scraped_1s"] = 100 * g_load->dCpuShareScraped;
        state.counters["rss_kib"] = double(g_load->nRssKiB);
        state.counters["rss_after_scrapes_kib"] = double(g_load->nRssAfterScrapesKiB);
        state.counters["gzip_peak_rss_kib"] = double(g_load->nGzipPeakRssKiB);
        state.counters["peak_rss_kib"] = double(g_load->nPeakRssKiB);
        state.counters["scrape_ms"] = g_load->dScrapeMedianMs;
        state.counters["gzip_scrape_ms"] = g_load->dGzipScrapeMedianMs;
    }
}

void PrintSummary()
{
    if (!g_load || !g_load->bReady)
        return;
    const LoadFigures& f = *g_load;
    std::printf("\ntavimoor-collector with %d devices x %d ports reporting every second:\n", kDevices, kMaxPorts);
    std::printf("  cpu %.2f %% of one core without scrapes (goal < 1 %%), %.2f %% with a gzip scrape every second\n",
                100 * f.dCpuShare, 100 * f.dCpuShareScraped);
    std::printf("  rss %ld KiB at full load (goal < 30 MB); with gzip scrapes peak %ld KiB, %ld KiB 3 s after;\n"
                "  with plain scrapes too peak %ld KiB, %ld KiB 3 s after\n",
                f.nRssKiB, f.nGzipPeakRssKiB, f.nRssAfterGzipKiB, f.nPeakRssKiB, f.nRssAfterScrapesKiB);
    std::printf("  scrape over loopback: plain %lld bytes, median %.1f ms, max %.1f ms; gzip %lld bytes, median %.1f ms, "
                "max %.1f ms (goal < 10 ms, < 2 MB)\n",
                static_cast<long long>(f.nPageBytes), f.dScrapeMedianMs, f.dScrapeMaxMs,
                static_cast<long long>(f.nGzipBytes), f.dGzipScrapeMedianMs, f.dGzipScrapeMaxMs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::RegisterBenchmark("Page256x48", BM_Page256x48)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Page256x48Gzip", BM_Page256x48Gzip)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FullLoadProgram", BM_FullLoadProgram)->Iterations(1)->UseManualTime()->Unit(
        benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
