// SPDX-License-Identifier: GPL-3.0-or-later
// The collector's HTTP side under abuse, at the console's full load (256
// simulated devices of 48 ports in a tavimoor-devsim process): resident
// memory and scrape times while clients send endless request headers, while
// 60 clients pipeline three scrapes each and never read, and with 1,000 idle
// connections open.

#include "collector_probe.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace {

// Puts one collector through four periods of kAttackSeconds in turn: quiet, endless headers,
// unread pipelined scrapes and idle connections. During each one Watch() scrapes that collector
// from the benchmark's thread, so the quiet period is the measure for the others. The process is
// not restarted in between, so memory it keeps from one period also shows in the next one's peak,
// and the order matters when comparing. Run() returns the figures into g_figures, from which
// BM_HttpAttacks sets its counters and PrintSummary() prints once the benchmark library is done.
constexpr int kDevices = 256;
constexpr int kPorts = 48;
// Length of one period. Watch() pauses 1.1 s after each scrape, so at most eight scrapes start in
// 8 s (at 0, 1.1, ... 7.7 s).
constexpr int kAttackSeconds = 8;

// A blocking loopback connection from the given 127.x.y.z source.
int Connect(quint16 port, quint32 source)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Phase {
    long nPeakRssKiB = 0; // the highest RSS seen during the phase
    double dScrapeMedianMs = 0, dScrapeMaxMs = 0;
    int nFailedScrapes = 0;
};

// A gzip scrape a little over every second (so each makes a fresh page)
// for the given time, watching the RSS.
Phase Watch(qint64 pid, quint16 port, int seconds)
{
    Phase phase;
    std::vector<double> times;
    QElapsedTimer timer;
    timer.start();
    // The time is looked at only before a scrape, so a phase overruns by whatever the last scrape
    // and its pause take.
    while (timer.elapsed() < seconds * 1000) {
        const Scrape scrape = TimedGet(port, "/metrics", true);
        if (scrape.nStatus == 200)
            times.push_back(scrape.dMs);
        else
            ++phase.nFailedScrapes;
        // Sampled once per scrape, right after it: a shorter peak between two samples goes unseen.
        phase.nPeakRssKiB = std::max(phase.nPeakRssKiB, ReadProcessUsage(pid).nRssKiB);
        QThread::msleep(1100);
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        // With an even count this is the upper of the two middle values: of eight times, the fifth
        // smallest. If no scrape succeeded both times stay 0 and only nFailedScrapes tells.
        phase.dScrapeMedianMs = times[times.size() / 2];
        phase.dScrapeMaxMs = times.back();
    }
    return phase;
}

struct Figures {
    bool bReady = false;
    long nSettledRssKiB = 0;
    Phase quiet, header, pipelined, idle;
    long nHeaderConnections = 0;
    double dHeaderMiB = 0;
    int nIdleOpen = 0;
};

Figures Run()
{
    Figures figures;
    CLoadedCollector loaded;
    figures.bReady = loaded.Start(QStringLiteral(NMS_COLLECTOR_PROGRAM), QStringLiteral(NMS_DEVSIM_PROGRAM), kDevices,
                                  kPorts);
    const quint16 port = loaded.MetricsPort();
    const qint64 pid = loaded.Pid();
    if (figures.bReady) {
        // Three seconds of rest before the settled size is read, so that start-up work weighs less
        // in it.
        QThread::sleep(3);
        figures.nSettledRssKiB = ReadProcessUsage(pid).nRssKiB;
        figures.quiet = Watch(pid, port, kAttackSeconds);

        // One client after the other sends a header that never ends.
        std::atomic<bool> stop{false};
        std::atomic<long> connections{0};
        std::atomic<long long> bytes{0};
        std::thread header([&] {
            const std::vector<char> chunk(64 * 1024, 'a');
            while (!stop) {
                const int fd = Connect(port, 0x7F000101);
                if (fd < 0)
                    continue;
                ++connections;
                ::send(fd, "GET /metrics HTTP/1.1\r\nHost: a\r\nX-Endless: ", 43, MSG_NOSIGNAL);
                while (!stop) {
                    // The send blocks while the collector takes no more bytes and fails once it
                    // has closed the connection; the outer loop then opens the next one.
                    // MSG_NOSIGNAL makes that an error return instead of a SIGPIPE that would end
                    // the benchmark.
                    const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    bytes += n;
                }
                ::close(fd);
            }
        });
        figures.header = Watch(pid, port, kAttackSeconds);
        stop = true;
        header.join();
        figures.nHeaderConnections = connections;
        figures.dHeaderMiB = double(bytes) / (1 << 20);

        // 60 clients, each three plain scrapes at once, never read.
        std::vector<int> fds;
        const QByteArray three = QByteArray("GET /metrics HTTP/1.1\r\nHost: a\r\n\r\n").repeated(3);
        for (int i = 0; i < 60; ++i) {
            const int fd = Connect(port, 0x7F000200 + quint32(i + 1));
            if (fd >= 0 && ::send(fd, three.constData(), std::size_t(three.size()), MSG_NOSIGNAL) > 0)
                fds.push_back(fd);
        }
        // The sockets stay open through the whole watch, so the answers nobody reads remain
        // pending.
        figures.pipelined = Watch(pid, port, kAttackSeconds);
        for (const int fd : fds)
            ::close(fd);
        fds.clear();
        QThread::sleep(2);

        // 1,000 idle connections from 20 addresses.
        for (int i = 0; i < 1000; ++i) {
            const int fd = Connect(port, 0x7F000300 + quint32(i % 20 + 1));
            if (fd >= 0)
                fds.push_back(fd);
        }
        // Counted from the client's side. The kernel completes a connection from the listen queue,
        // so this does not prove that the collector accepted it.
        figures.nIdleOpen = int(fds.size());
        figures.idle = Watch(pid, port, kAttackSeconds);
        for (const int fd : fds)
            ::close(fd);
    }
    return figures;
}

// Empty until the benchmark has run, for instance when a filter on the command line leaves it out;
// PrintSummary() then prints nothing.
std::optional<Figures> g_figures;

void BM_HttpAttacks(benchmark::State& state)
{
    for (auto _ : state) {
        g_figures = Run();
        // Manual timing needs a value; this is the nominal 4 x 8 = 32 s, not a measured time.
        state.SetIterationTime(4 * kAttackSeconds);
        if (!g_figures->bReady) {
            state.SkipWithError("the fleet did not report every port");
            return;
        }
        state.counters["header_peak_rss_kib"] = double(g_figures->header.nPeakRssKiB);
        state.counters["pipelined_peak_rss_kib"] = double(g_figures->pipelined.nPeakRssKiB);
        state.counters["idle1000_gzip_scrape_ms"] = g_figures->idle.dScrapeMedianMs;
    }
}

void PrintPhase(const char* szName, const Phase& phase)
{
    std::printf("  %-34s peak RSS %6ld KiB, gzip scrape median %.1f ms, max %.1f ms, failed %d\n", szName,
                phase.nPeakRssKiB, phase.dScrapeMedianMs, phase.dScrapeMaxMs, phase.nFailedScrapes);
}

void PrintSummary()
{
    if (!g_figures || !g_figures->bReady)
        return;
    const Figures& f = *g_figures;
    std::printf("\ntavimoor-collector with %d devices x %d ports, RSS %ld KiB settled:\n", kDevices, kPorts,
                f.nSettledRssKiB);
    PrintPhase("no attack", f.quiet);
    PrintPhase("endless headers", f.header);
    std::printf("    (%ld connections cut, %.1f MiB of header sent in %d s)\n", f.nHeaderConnections, f.dHeaderMiB,
                kAttackSeconds);
    PrintPhase("60 clients x 3 unread scrapes", f.pipelined);
    PrintPhase("1,000 idle connections", f.idle);
    std::printf("    (%d of the 1,000 connected)\n", f.nIdleOpen);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // Raising the soft limit up to the hard one needs no privilege. It is done before Run()
    // because processes started later inherit it.
    limit.rlim_cur = limit.rlim_max; // 1,000 connections of our own
    setrlimit(RLIMIT_NOFILE, &limit);
    benchmark::RegisterBenchmark("HttpAttacks", BM_HttpAttacks)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
