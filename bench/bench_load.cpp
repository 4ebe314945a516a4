// SPDX-License-Identifier: GPL-3.0-or-later
// Load on the console core: 256 simulated devices flood port status frames
// over loopback into a real CDeviceLink (Qt sockets, the receive path, a
// counting port sink on every slot) and, in the same run, into a minimal
// epoll reader of 256 connections fed by the same senders. The senders run
// in threads of their own, so the measuring thread's CPU time is the
// reader's alone. Also the memory of idle connected devices, with the idle
// devices in a child process so only the console's memory is counted.

#include "devlink/device_link.h"
#include "sim_fleet.h"
#include "platform/core/stop_signals.h"
#include "support/counting_port_sink.h"
#include "support/fixed_link_preferences.h"
#include "support/quiet_prompter.h"
#include "spread.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Each round runs RunConsoleLoad() and then RunRawLoad(), which take the same steps: listen on a
// free loopback port, let a CSenderPool connect, send the monitor start command, read for
// kFloodMs, hold the senders, and drain until the frames counted reach the frames sent. CPU time
// and sleeps are differences for the calling thread alone, so work moved to another thread would
// vanish from them. RunIdleMemory() compares resident memory before and after the devices of a
// child process connect; the child is this same program, started with kIdleChildOption. The g_
// variables collect the results for PrintSummary().
constexpr int kDevices = 256;
constexpr int kSenderThreads = 8;
constexpr int kFloodMs = 3000;
// A drain that reaches this limit leaves the run unaccounted, and the benchmark reports an error.
constexpr int kDrainLimitMs = 30000;
// RunIdleMemory() appends the port number directly to this text and main() reads it from there, so
// the two must agree on it.
constexpr const char* kIdleChildOption = "--idle-senders-port=";

// ---- measuring -----------------------------------------------------------

// The measuring thread's CPU time; `pUser` takes the part spent outside
// the kernel, which is the reader's own work and swings less with the
// machine's load than the kernel's copies do.
double ThreadCpuSeconds(double* pUser = nullptr)
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    if (pUser)
        *pUser = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
    // User and kernel time together, whole seconds plus microseconds: 1 s + 1 s and 300000 +
    // 200000 us give 2.5 s. The clock covers the thread's whole life, so callers take the
    // difference of two calls.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// How often the measuring thread went to sleep waiting for bytes: each
// sleep costs a context switch and a pass of the loop.
long ThreadSleeps()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    // Voluntary context switches. Waiting for an answer from a sender thread counts here too, one
    // more reason to ask the senders seldom while measuring.
    return usage.ru_nvcsw;
}

long ResidentBytes()
{
    // The first two numbers of statm are the total and the resident size in pages, hence the page
    // size below: 2560 pages of 4096 bytes are 10 MiB. If the file can't be read the result is 0.
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Blocks the caller but keeps the event loop running, so sockets and timers are served meanwhile;
// a plain sleep would stall them.
void PumpFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the condition holds, asking it only every
// kCheckMs: the condition may sum every sink and ask the sender threads,
// which is not the console's work and must not weigh in its figures.
constexpr int kCheckMs = 50;
// True if the condition holds at once or at a later check, false on timeout. The timeout is only
// looked at on a check, so the wait can run about kCheckMs over it. The condition runs inside the
// event loop, on the calling thread.
template <typename Condition>
bool PumpUntil(Condition condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    if (condition())
        return true;
    QEventLoop loop;
    bool bHeld = false;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        bHeld = condition();
        if (bHeld || timer.elapsed() > timeoutMs)
            loop.quit();
    });
    check.start(kCheckMs);
    loop.exec();
    return bHeld;
}

// A run that fails early returns these defaults; bAccounted is then false, so SetLoadCounters() or
// BM_AlternatedLoad turns it into an error instead of showing zeros as a result.
struct LoadFigures {
    std::int64_t nFramesSent = 0;
    std::int64_t nFramesCounted = 0;
    double dSeconds = 0;
    double dCpuSeconds = 0;
    double dUserSeconds = 0;
    long nSleeps = 0;
    bool bAccounted = false;
    double FramesPerSecond() const { return dSeconds > 0 ? double(nFramesCounted) / dSeconds : 0; }
    double CpuPerMillion() const { return PerMillion(dCpuSeconds); }
    double UserPerMillion() const { return PerMillion(dUserSeconds); }
    // The parameter hides the member of the same name: callers pass CPU time here, not the wall
    // time. 2 s for 8,000,000 counted frames give 0.25 s per million; with no frames the result is
    // 0 instead of a division by zero.
    double PerMillion(double dSeconds) const
    {
        return nFramesCounted > 0 ? dSeconds / double(nFramesCounted) * 1e6 : 0;
    }
};

// ---- the senders ---------------------------------------------------------

// Flooding fleets, each on a thread with its own event loop.
class CSenderPool {
public:
    // Returns once each fleet's Start() has run on its thread, which does not mean that the
    // devices are connected; the caller has to wait for that or accept them itself.
    explicit CSenderPool(quint16 port)
    {
        SimOptions options;
        options.wPort = port;
        options.faults.bFlood = true;
        const auto now = std::uint32_t(QDateTime::currentSecsSinceEpoch());
        std::vector<SimDeviceConfig> all = GenerateFleet(5, kDevices, 3, 16, now);
        for (int t = 0; t < kSenderThreads; ++t) {
            Worker& worker = m_workers.emplace_back();
            worker.thread = std::make_unique<QThread>();
            worker.context = std::make_unique<QObject>();
            // Calls queued to this object run on the thread it belongs to, which is how Run() gets
            // its code there.
            worker.context->moveToThread(worker.thread.get());
            // The thread must be started before Run() is used, since that waits until the thread's
            // event loop has taken the call.
            worker.thread->start();
            std::vector<SimDeviceConfig> part;
            // Deals the devices out in turn: thread 0 gets 0, 8, 16 ... 248, thread 1 gets 1, 9,
            // 17 and so on, 32 each.
            for (int i = t; i < kDevices; i += kSenderThreads)
                part.push_back(all[std::size_t(i)]);
            // The fleet is made on the worker's thread so that its Qt objects belong there. The
            // reference to the worker is used only during this blocking call; the next
            // emplace_back may move the vector's elements.
            Run(worker, [&worker, part, options] {
                worker.fleet = std::make_unique<CSimFleet>(part, options);
                worker.fleet->Start();
            });
        }
    }
    ~CSenderPool()
    {
        for (Worker& worker : m_workers) {
            // The order matters: the fleet is destroyed on its own thread while that still runs
            // its event loop, then the loop is ended and the thread waited for. The context object
            // may be deleted from here because its thread has ended by then.
            Run(worker, [&worker] { worker.fleet.reset(); });
            worker.thread->quit();
            worker.thread->wait();
            worker.context.reset();
        }
    }
    // The threads are held one after another, so the later ones still flood while the first are
    // stopped. When this returns, each fleet has had its call.
    void HoldFlood()
    {
        for (Worker& worker : m_workers)
            Run(worker, [&worker] { worker.fleet->HoldFlood(); });
    }
    bool IsWritten()
    {
        bool written = true;
        // After one fleet has said no the others are not asked, though each thread is still
        // visited. The lambda writes the caller's local variable without a lock because the caller
        // is blocked until it has run.
        for (Worker& worker : m_workers)
            Run(worker, [&] { written = written && worker.fleet->IsWritten(); });
        return written;
    }
    // Adds the fleets up one at a time, so during the flood the sum mixes different moments. It
    // settles as a target only after HoldFlood() and once IsWritten() is true.
    std::int64_t StatusFramesSent()
    {
        std::int64_t n = 0;
        for (Worker& worker : m_workers)
            Run(worker, [&] { n += worker.fleet->StatusFramesSent(); });
        return n;
    }

private:
    struct Worker {
        std::unique_ptr<QThread> thread;
        std::unique_ptr<QObject> context;
        std::unique_ptr<CSimFleet> fleet;
    };
    // Waits until f has run on the worker's thread, so f may capture the caller's locals by
    // reference. Calling it from that same thread would deadlock.
    template <typename F>
    static void Run(Worker& worker, F f)
    {
        QMetaObject::invokeMethod(worker.context.get(), f, Qt::BlockingQueuedConnection);
    }
    std::vector<Worker> m_workers;
};

// ---- the console core ----------------------------------------------------

class CNoDocument final : public IDeviceDocument {
public:
    void CloseDocument() override {}
};

struct Console {
    CQuietPrompter prompter;
    // The link is built from the prompter and the preferences, so both must stay declared before
    // it: members are constructed in this order and destroyed in reverse.
    CFixedPreferences preferences{false, false, false};
    CDeviceLink link{prompter, preferences};

    // A slot counts only when it is in use and its port count is known. A device that has merely
    // connected is left out, so waiting on this number waits for the first exchange as well.
    int Identified() const
    {
        int n = 0;
        for (int i = 0; i < kSlotCount; ++i)
            n += link.Slot(i).IsInUse() && link.Slot(i).Info().portCount != 0 ? 1 : 0;
        return n;
    }
};

LoadFigures RunConsoleLoad()
{
    LoadFigures figures;
    Console console;
    // Port 0 lets the system choose a free port, which is read back for the senders below.
    // Listening comes first so that they find the port open.
    if (!console.link.Listen(0))
        return figures;
    console.link.StartSupervision();
    CSenderPool senders(console.link.GetListenResult().wPort);
    // Attaching the sinks and starting the clock wait for the full fleet, which keeps connecting
    // and identifying out of the figures. If it is not complete within 20 s the run ends
    // unaccounted.
    if (!PumpUntil([&] { return console.Identified() == kDevices; }, 20000))
        return figures;

    std::vector<CCountingPortSink> ports(kDevices);
    CNoDocument document;
    for (int i = 0; i < kDevices; ++i)
        console.link.AttachPortWindow(i, &document, &ports[std::size_t(i)]);
    auto counted = [&] {
        std::int64_t n = 0;
        for (const CCountingPortSink& port : ports)
            n += port.m_nFrames;
        return n;
    };

    QElapsedTimer wall;
    double user0 = 0;
    // Starting values are taken after the set-up and before the first command, so the cost of
    // sending the commands is included, as it is for the raw reader.
    const double cpu0 = ThreadCpuSeconds(&user0);
    const long sleeps0 = ThreadSleeps();
    wall.start();
    for (int i = 0; i < kDevices; ++i)
        console.link.SendCommand(CMD_MONITOR_START, kAllPorts, i);
    PumpFor(kFloodMs);
    // Without the hold the number of frames sent would keep growing and the drain would chase a
    // moving target.
    senders.HoldFlood();
    // IsWritten() is asked first, so the sent count is compared only when nothing is left to
    // write. Counting too many also ends the wait; the exact comparison further down then rejects
    // the run.
    const bool drained = PumpUntil([&] { return senders.IsWritten() && counted() >= senders.StatusFramesSent(); },
                                   kDrainLimitMs);
    // The time includes the drain: a 3 s flood with 0.4 s of draining divides the frames by 3.4 s.
    // Clock and CPU are read before the final counts and the detaching, which are not part of the
    // load.
    figures.dSeconds = double(wall.nsecsElapsed()) / 1e9;
    double user1 = 0;
    figures.dCpuSeconds = ThreadCpuSeconds(&user1) - cpu0;
    figures.dUserSeconds = user1 - user0;
    figures.nSleeps = ThreadSleeps() - sleeps0;
    figures.nFramesSent = senders.StatusFramesSent();
    figures.nFramesCounted = counted();
    figures.bAccounted = drained && figures.nFramesCounted == figures.nFramesSent;
    // The sinks live in a local vector, so the link has to let go of them before it is destroyed.
    for (const CCountingPortSink& port : ports)
        console.link.DetachPortWindow(&port);
    return figures;
}

// ---- the raw reader ------------------------------------------------------

// One connection of the raw reader: counts whole status frames, keeping the
// start of a frame that a read cut off.
struct RawConnection {
    int fd = -1;
    std::vector<std::uint8_t> carry;
    std::int64_t nFrames = 0;

    void Consume(const std::uint8_t* data, std::size_t n)
    {
        carry.insert(carry.end(), data, data + n);
        std::size_t at = 0;
        // The length sits in bytes 2 and 3, high byte first (0x00 0x2C is 44), so it can't be read
        // until the whole frame head has arrived.
        while (carry.size() - at >= std::size_t(kFrameHeadSize)) {
            const std::size_t length = ReadBE16(carry.data() + at + 2);
            // Stops at an unfinished frame, and also at a length below the minimum: a length of 0
            // would leave the position where it is and the loop would never end.
            if (length < std::size_t(kMinFrameLength) || carry.size() - at < length)
                break;
            if (carry[at + 1] == FRAME_PORT_STATUS)
                ++nFrames;
            // Frames of other types are stepped over by their length without being counted.
            at += length;
        }
        // Keeps only the unfinished rest for the next read: with 20-byte frames and 50 bytes at
        // hand, two frames are counted, 40 bytes go and 10 stay.
        carry.erase(carry.begin(), carry.begin() + std::ptrdiff_t(at));
    }
};

void SendAll(int fd, const CommandFrame& frame)
{
    [[maybe_unused]] const ssize_t n = ::send(fd, frame.bytes.data(), std::size_t(frame.length), MSG_NOSIGNAL);
}

LoadFigures RunRawLoad()
{
    LoadFigures figures;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still 0, so bind picks a free one and getsockname writes it back
    // into the same structure for the senders. The backlog has room for the whole fleet because
    // the devices start connecting before the first accept.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, kDevices) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            ::close(listener);
        return figures;
    }
    CSenderPool senders(ntohs(address.sin_port));
    std::vector<RawConnection> connections(kDevices);
    for (RawConnection& connection : connections) {
        // The listener itself blocks, so this waits for the next device. Only the accepted socket
        // is non-blocking. After a failure the remaining entries keep fd -1 and are passed over
        // when registering and closing.
        connection.fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection.fd < 0)
            break;
        SendAll(connection.fd, BuildCommandFrame(CMD_GREETING, 0, std::uint32_t(::time(nullptr))));
    }
    ::close(listener);

    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    for (std::size_t i = 0; i < connections.size(); ++i) {
        epoll_event event{};
        event.events = EPOLLIN;
        // The index comes back with the event and leads readFor() straight to the connection.
        event.data.u64 = i;
        if (connections[i].fd >= 0)
            ::epoll_ctl(epoll, EPOLL_CTL_ADD, connections[i].fd, &event);
    }
    // One buffer serves all connections, since Consume() copies the bytes before the next recv
    // overwrites them.
    std::vector<std::uint8_t> buffer(kReceiveSize);
    // Takes up to 64 ready sockets per wake and reads each once. The registration is
    // level-triggered, so bytes left in a socket are reported again by the next wait.
    auto readFor = [&](int ms) {
        epoll_event events[64];
        const int n = ::epoll_wait(epoll, events, 64, ms);
        for (int k = 0; k < n; ++k) {
            RawConnection& connection = connections[events[k].data.u64];
            const ssize_t got = ::recv(connection.fd, buffer.data(), buffer.size(), 0);
            if (got > 0)
                connection.Consume(buffer.data(), std::size_t(got));
        }
    };
    auto counted = [&] {
        std::int64_t n = 0;
        for (const RawConnection& connection : connections)
            n += connection.nFrames;
        return n;
    };

    QElapsedTimer wall;
    double user0 = 0;
    const double cpu0 = ThreadCpuSeconds(&user0);
    const long sleeps0 = ThreadSleeps();
    wall.start();
    for (const RawConnection& connection : connections)
        SendAll(connection.fd, BuildCommandFrame(CMD_MONITOR_START, kAllPorts));
    // The 10 ms limit brings the loop back to the clock even when no bytes arrive.
    while (wall.elapsed() < kFloodMs)
        readFor(10);
    senders.HoldFlood();
    bool drained = false;
    QElapsedTimer drain;
    drain.start();
    QElapsedTimer sinceCheck;
    sinceCheck.start();
    while (!drained && drain.elapsed() < kDrainLimitMs) {
        readFor(10);
        // Asked as seldom as the console's drain asks it.
        if (sinceCheck.elapsed() < kCheckMs)
            continue;
        sinceCheck.restart();
        // The same end condition as in RunConsoleLoad(), so both drains stop by the same rule and
        // their figures compare.
        drained = senders.IsWritten() && counted() >= senders.StatusFramesSent();
    }
    figures.dSeconds = double(wall.nsecsElapsed()) / 1e9;
    double user1 = 0;
    figures.dCpuSeconds = ThreadCpuSeconds(&user1) - cpu0;
    figures.dUserSeconds = user1 - user0;
    figures.nSleeps = ThreadSleeps() - sleeps0;
    figures.nFramesSent = senders.StatusFramesSent();
    figures.nFramesCounted = counted();
    figures.bAccounted = drained && figures.nFramesCounted == figures.nFramesSent;
    ::close(epoll);
    for (const RawConnection& connection : connections) {
        if (connection.fd >= 0)
            ::close(connection.fd);
    }
    return figures;
}

// ---- idle devices --------------------------------------------------------

struct IdleFigures {
    long nBaseline = 0;
    long nWithDevices = 0;
    int nConnected = 0;
    // Growth divided by the devices that really connected: from 10 MiB to 11 MiB with 256 devices
    // is 4096 bytes each.
    double PerDevice() const { return nConnected > 0 ? double(nWithDevices - nBaseline) / nConnected : 0; }
};

IdleFigures RunIdleMemory()
{
    IdleFigures figures;
    Console console;
    if (!console.link.Listen(0))
        return figures;
    console.link.StartSupervision();
    PumpFor(200);
    // Taken after listening and supervision have started and run for 200 ms, so their memory is
    // not charged to the devices.
    figures.nBaseline = ResidentBytes();
    QProcess senders;
    senders.start(QCoreApplication::applicationFilePath(),
                  {QLatin1String(kIdleChildOption) + QString::number(console.link.GetListenResult().wPort)});
    // The result is not needed here: the count is taken again below, and BM_IdleMemory reports an
    // error if it falls short of kDevices.
    PumpUntil([&] { return console.Identified() == kDevices; }, 20000);
    PumpFor(500); // let every first exchange settle
    figures.nConnected = console.Identified();
    figures.nWithDevices = ResidentBytes();
    // Only after the memory has been read, since the devices must still be connected then. On Unix
    // this sends SIGTERM, which the child turns into an orderly end.
    senders.terminate();
    senders.waitForFinished(10000);
    return figures;
}

// The child side: idle devices against the port until SIGTERM.
int RunIdleSenders(quint16 port)
{
    // The flood option is left alone here, unlike in CSenderPool.
    SimOptions options;
    options.wPort = port;
    const auto now = std::uint32_t(QDateTime::currentSecsSinceEpoch());
    CSimFleet fleet(GenerateFleet(6, kDevices, 3, 0, now), options);
    CStopSignals stop;
    // Ends the event loop instead of the process, so that fleet.Stop() still runs.
    QObject::connect(&stop, &CStopSignals::StopRequested, qApp, &QCoreApplication::quit);
    fleet.Start();
    QCoreApplication::exec();
    fleet.Stop();
    return 0;
}

// ---- reporting -----------------------------------------------------------

// Console and raw reader take turns, so a change in the machine's load
// falls on both; each figure is reported over the rounds.
constexpr int kRounds = 5;

// The same index in both vectors is the same round, because BM_AlternatedLoad adds one entry to
// each per iteration.
std::vector<LoadFigures> g_console;
std::vector<LoadFigures> g_raw;
std::optional<IdleFigures> g_idle;

void SetLoadCounters(benchmark::State& state, const LoadFigures& figures)
{
    state.SetIterationTime(figures.dSeconds);
    state.counters["frames_per_s"] = figures.FramesPerSecond();
    state.counters["cpu_s_per_Mframe"] = figures.CpuPerMillion();
    state.counters["frames_sent"] = double(figures.nFramesSent);
    // Negative if more frames were counted than sent; bAccounted is false in that case too.
    state.counters["frames_lost"] = double(figures.nFramesSent - figures.nFramesCounted);
    if (!figures.bAccounted)
        state.SkipWithError("not every frame sent was counted");
}

void BM_AlternatedLoad(benchmark::State& state)
{
    for (auto _ : state) {
        g_console.push_back(RunConsoleLoad());
        g_raw.push_back(RunRawLoad());
        SetLoadCounters(state, g_console.back());
        if (!g_raw.back().bAccounted)
            state.SkipWithError("the raw reader did not count every frame sent");
        state.counters["raw_cpu_s_per_Mframe"] = g_raw.back().CpuPerMillion();
    }
}

void BM_IdleMemory(benchmark::State& state)
{
    for (auto _ : state) {
        g_idle = RunIdleMemory();
        // A placeholder for the manual timing; the result of this benchmark is the memory, not the
        // time.
        state.SetIterationTime(1);
        state.counters["rss_bytes_per_idle_device"] = g_idle->PerDevice();
        state.counters["idle_devices"] = g_idle->nConnected;
        if (g_idle->nConnected != kDevices)
            state.SkipWithError("not every idle device connected");
    }
}

void PrintLoad(const char* name, const LoadFigures& f)
{
    std::printf("  %-8s %12.0f frames/s  cpu %.4f s per million frames  (cpu %.2f s of %.2f s)  "
                "sent %lld lost %lld  sleeps %ld\n",
                name, f.FramesPerSecond(), f.CpuPerMillion(), f.dCpuSeconds, f.dSeconds,
                static_cast<long long>(f.nFramesSent), static_cast<long long>(f.nFramesSent - f.nFramesCounted),
                f.nSleeps);
}

void PrintSummary()
{
    std::printf("\nLoad of %d devices flooding port status for %d ms over loopback, %zu rounds:\n", kDevices, kFloodMs,
                g_console.size());
    std::int64_t nLost = 0;
    for (std::size_t k = 0; k < g_console.size() && k < g_raw.size(); ++k) {
        std::printf("round %zu\n", k + 1);
        PrintLoad("console", g_console[k]);
        PrintLoad("raw", g_raw[k]);
        nLost += g_console[k].nFramesSent - g_console[k].nFramesCounted;
    }
    using F = const LoadFigures&;
    // Each value function takes the console's and the raw reader's figures of one round, so the
    // ratios below compare two runs made right after each other.
    const auto spread = [](const char* szName, auto value, const char* szUnit) {
        PrintSpread(szName, PerRound(g_console, g_raw, value), szUnit);
    };
    spread(
        "console cpu per million frames", [](F c, F) { return c.CpuPerMillion(); }, "s");
    spread(
        "raw epoll cpu per million frames", [](F, F r) { return r.CpuPerMillion(); }, "s");
    // The main figure: the CPU cost of a frame does not depend on whether
    // the senders or the reader set the pace.
    spread(
        "console user cpu per million frames", [](F c, F) { return c.UserPerMillion(); }, "s");
    spread(
        "raw epoll user cpu per million frames", [](F, F r) { return r.UserPerMillion(); }, "s");
    // Raw over console, so that higher is better for the console: 0.35 s against 0.5 s per million
    // frames gives 70%.
    spread(
        "console / raw by CPU per frame (goal >= 70%)",
        [](F c, F r) { return c.CpuPerMillion() > 0 ? 100.0 * r.CpuPerMillion() / c.CpuPerMillion() : 0.0; }, "%");
    // Here the console is on top, as a higher rate is the better one: 900,000 against 1,000,000
    // frames/s gives 90%.
    spread(
        "console / raw by frame rate",
        [](F c, F r) { return r.FramesPerSecond() > 0 ? 100.0 * c.FramesPerSecond() / r.FramesPerSecond() : 0.0; },
        "%");
    std::printf("frames lost by the console over all rounds: %lld\n", static_cast<long long>(nLost));
    if (g_idle)
        std::printf("idle memory: %d devices, RSS %ld -> %ld bytes, %.0f bytes per idle device (goal <= 8192)\n",
                    g_idle->nConnected, g_idle->nBaseline, g_idle->nWithDevices, g_idle->PerDevice());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The child's option is looked for before the benchmark library sees the arguments. The
    // application object exists by then, as the child's event loop needs it.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kIdleChildOption, std::strlen(kIdleChildOption)) == 0)
            return RunIdleSenders(quint16(std::atoi(argv[i] + std::strlen(kIdleChildOption))));
    }
    // Idle memory first, before the floods have grown the heap.
    benchmark::RegisterBenchmark("IdleMemory", BM_IdleMemory)->Iterations(1)->UseManualTime();
    return RunRounds(argc, argv, "AlternatedLoad", BM_AlternatedLoad, kRounds, PrintSummary);
}
