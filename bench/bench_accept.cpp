// SPDX-License-Identifier: GPL-3.0-or-later
// Devices that all come back at once, as after a restart of the console:
// 256 connections opened together against a real CDeviceLink over
// loopback. The figure is the time from the connect to the complete
// greeting, for the slowest of the 256 (and the median), over a few rounds.
// The devices run in a thread of their own on raw sockets, so the console's
// event loop is the only one in the measuring thread.

#include "devlink/device_link.h"
#include "support/fixed_link_preferences.h"
#include "support/quiet_prompter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Each round starts a thread that opens 256 non-blocking loopback sockets and times how long each
// takes to receive 8 bytes, while the benchmark thread pumps the Qt event loop that the link under
// test runs in. The device thread hands its figures back through an atomic flag and a join, and
// the next round waits for the link's slots to empty. Each round's figures also go into a global
// summary, which main prints once the benchmarks are done.
constexpr int kDevices = 256;
constexpr int kGreetingBytes = 8;
constexpr int kRoundLimitMs = 15000;
constexpr auto kGreetingWait = std::chrono::milliseconds(5000);

using Clock = std::chrono::steady_clock;

// Covers only the devices that were greeted. With none greeted both times stay 0, so read them
// together with nGreeted.
struct RoundFigures {
    int nGreeted = 0;
    double dSlowestMs = 0;
    double dMedianMs = 0;
};

// Opens every connection at once and waits for each one's greeting. As a
// device does, one that has no greeting 5 s after its connect closes and
// connects again; its time still counts from its first connect.
RoundFigures ConnectAll(quint16 port)
{
    RoundFigures figures;
    const int hEpoll = ::epoll_create1(EPOLL_CLOEXEC);
    // -1 marks a device that has no socket yet, so the first open has nothing to close.
    std::vector<int> sockets(kDevices, -1);
    std::vector<int> received(kDevices, 0);
    std::vector<Clock::time_point> attempt(kDevices);
    std::vector<double> greetedMs;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Starts or restarts device i. Closing the old descriptor also takes it out of the epoll set,
    // so no explicit removal is needed. The byte count goes back to 0, because a greeting must
    // arrive whole on one connection.
    auto open = [&](int i) {
        int& h = sockets[std::size_t(i)];
        if (h >= 0)
            ::close(h);
        // Non-blocking, so connect returns at once and all the attempts overlap instead of queuing
        // behind each other.
        h = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(h, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        epoll_event event{};
        event.events = EPOLLIN;
        // The event carries the device's index, not its descriptor, so it still finds the right
        // entry after a reconnect has changed the socket.
        event.data.u32 = std::uint32_t(i);
        ::epoll_ctl(hEpoll, EPOLL_CTL_ADD, h, &event);
        received[std::size_t(i)] = 0;
        attempt[std::size_t(i)] = Clock::now();
    };
    // One start for all devices: a device opened late in the loop, or reconnected later, is still
    // measured from here.
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kDevices; ++i)
        open(i);
    const Clock::time_point deadline = start + std::chrono::milliseconds(kRoundLimitMs);
    while (int(greetedMs.size()) < kDevices && Clock::now() < deadline) {
        epoll_event events[64];
        // The 100 ms limit keeps the loop turning when nothing arrives, so the deadline and the
        // reconnect check below still run. Sockets beyond the 64 that fit are reported by the next
        // call, as the events are level-triggered.
        const int n = ::epoll_wait(hEpoll, events, 64, 100);
        for (int k = 0; k < n; ++k) {
            const int i = int(events[k].data.u32);
            char buffer[64];
            const ssize_t got = ::recv(sockets[std::size_t(i)], buffer, sizeof buffer, MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (got <= 0) { // refused or closed: try again at once
                open(i);
                continue;
            }
            // A greeting may come in pieces. With 5 bytes and then 3, the second read goes from 5
            // to 8 and records the time; further bytes on that connection find bWasShort false and
            // record nothing.
            const bool bWasShort = received[std::size_t(i)] < kGreetingBytes;
            received[std::size_t(i)] += int(got);
            if (bWasShort && received[std::size_t(i)] >= kGreetingBytes)
                greetedMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        const Clock::time_point now = Clock::now();
        // Silent sockets raise no event, so they are looked for here after every wait. A device
        // that got only part of its greeting is restarted too.
        for (int i = 0; i < kDevices; ++i) {
            if (received[std::size_t(i)] < kGreetingBytes && now - attempt[std::size_t(i)] > kGreetingWait)
                open(i);
        }
    }
    for (int h : sockets)
        ::close(h);
    ::close(hEpoll);
    figures.nGreeted = int(greetedMs.size());
    if (!greetedMs.empty()) {
        std::sort(greetedMs.begin(), greetedMs.end());
        figures.dSlowestMs = greetedMs.back();
        // With an even count this is the upper of the two middle values: for 256 times, index 128,
        // the 129th smallest.
        figures.dMedianMs = greetedMs[greetedMs.size() / 2];
    }
    return figures;
}

// Runs the calling thread's event loop in slices of about 1 ms and tests the condition between
// them. The condition is tested before the clock, so one that has just come true wins over an
// expired limit. Returns false on timeout.
template <typename Condition>
bool PumpUntil(Condition condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Longest time in ms that a round's slowest greeting may take and still count as within the goal;
// exactly 250 counts.
constexpr double kGoalMs = 250;

struct Summary {
    int nRounds = 0;
    int nAllGreeted = 0;
    int nWithinGoal = 0;
    std::vector<double> slowestMs;
    double dWorstSlowestMs = 0;
    double dWorstMedianMs = 0;
};
Summary g_summary;

void BM_SimultaneousConnects(benchmark::State& state)
{
    CQuietPrompter prompter;
    CFixedPreferences preferences(true);
    CDeviceLink link(prompter, preferences);
    if (!link.Listen(0)) {
        state.SkipWithError("cannot listen");
        return;
    }
    link.StartSupervision();
    const quint16 port = link.GetListenResult().wPort;
    for (auto _ : state) {
        // The flag only tells the pump when to stop. The plain figures are read after the join,
        // which makes the thread's writes visible here.
        std::atomic<bool> bDone{false};
        RoundFigures figures;
        std::thread devices([&] {
            figures = ConnectAll(port);
            bDone = true;
        });
        // The link is served by this thread, so it has to pump while the devices wait; joining
        // straight away would leave them without greetings. The limit is the device thread's own
        // 15 s plus 5 s for it to finish.
        PumpUntil([&] { return bDone.load(); }, kRoundLimitMs + 5000);
        devices.join();
        // The closed connections leave the table before the next round.
        PumpUntil([&] { return link.UsedSlotCount() == 0; }, 10000);
        // Manual time is given in seconds: a slowest greeting of 180 ms is reported as 0.18.
        state.SetIterationTime(figures.dSlowestMs / 1000.0);
        ++g_summary.nRounds;
        g_summary.nAllGreeted += figures.nGreeted == kDevices ? 1 : 0;
        // A fast round with a device missing does not count: 255 greeted within 100 ms adds
        // nothing.
        g_summary.nWithinGoal += figures.nGreeted == kDevices && figures.dSlowestMs <= kGoalMs ? 1 : 0;
        g_summary.slowestMs.push_back(figures.dSlowestMs);
        g_summary.dWorstSlowestMs = std::max(g_summary.dWorstSlowestMs, figures.dSlowestMs);
        g_summary.dWorstMedianMs = std::max(g_summary.dWorstMedianMs, figures.dMedianMs);
        // Counters are overwritten each round, so the library reports those of the last one; the
        // summary covers them all.
        state.counters["greeted"] = figures.nGreeted;
        state.counters["slowest_ms"] = figures.dSlowestMs;
        state.counters["median_ms"] = figures.dMedianMs;
        std::printf("round %d: %d of %d greeted, slowest %.1f ms, median %.1f ms\n", g_summary.nRounds,
                    figures.nGreeted, kDevices, figures.dSlowestMs, figures.dMedianMs);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The fixed count keeps the library from calling the function several times with growing
    // counts, which would add its trial rounds to g_summary.
    benchmark::RegisterBenchmark("SimultaneousConnects", BM_SimultaneousConnects)
        ->Iterations(30)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::vector<double> slowest = g_summary.slowestMs;
    std::sort(slowest.begin(), slowest.end());
    // Empty when no round ran, for example after a failed listen. With 30 rounds this is index 15,
    // the 16th smallest.
    const double dMedianSlowest = slowest.empty() ? 0 : slowest[slowest.size() / 2];
    std::printf("\n%d simultaneous connects, %d rounds, %d with every device greeted, %d of them within %.0f ms "
                "(the goal); slowest greeting: median of the rounds %.1f ms, worst round %.1f ms; median greeting "
                "at most %.1f ms\n",
                kDevices, g_summary.nRounds, g_summary.nAllGreeted, g_summary.nWithinGoal, kGoalMs, dMedianSlowest,
                g_summary.dWorstSlowestMs, g_summary.dWorstMedianMs);
    return 0;
}
