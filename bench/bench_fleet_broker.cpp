// SPDX-License-Identifier: GPL-3.0-or-later
// A console attached to a fleet broker: one local mosquitto (a plain
// loopback listener), 20 tavimoor-collector processes with 256 simulated
// devices of 4 ports each (tavimoor-devsim, every port reporting every
// second), and the console's fleet in this process. Measured: the time from
// attaching until the whole fleet is known, this process's CPU share and
// memory while every device reports, and the broker's message rates (from
// its $SYS topics). Measured twice over the same fleet: the console's fleet
// with the windows' device source over it, without windows; then the console
// program itself on an offscreen display with All Devices open, from its
// start until its device count pane shows the whole fleet.

#include "collector_probe.h"
#include "fleetbus/broker_device_source.h"
#include "support/free_port.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kCollectors = 20;
constexpr int kDevicesPerCollector = 256;
constexpr int kPorts = 4;
constexpr int kLoadSeconds = 20;
constexpr int kKnownLimitMs = 180000;
constexpr int kShownLimitMs = 120000;
constexpr char kConsoleOption[] = "--console-on-port";
// Every packet the broker took (the collectors' publishes, nearly all of
// them) and the publishes it sent on to subscribers.
const QByteArray kSysReceived = "$SYS/broker/messages/received";
const QByteArray kSysSent = "$SYS/broker/publish/messages/sent";
// As the packaged fleet configuration sets them.
constexpr char kBrokerLimits[] = "max_queued_messages 200000\nmax_queued_bytes 134217728\n";

// A console process while every device reports, and the broker meanwhile.
struct LoadFigures {
    double dCpuPercent = 0;
    long nRssKiB = 0;
    long nPeakRssKiB = 0;
    double dReceivedPerSecond = -1;
    double dSentPerSecond = -1;
};

struct Figures {
    bool bReady = false;
    bool bKnown = false;
    double dKnownMs = 0;
    int nDevices = 0;
    int nPorts = 0;
    LoadFigures load;
    double dChangesPerSecond = 0;
    qint64 nRefused = 0;
    // The console program.
    bool bProgram = false;
    bool bShown = false;
    double dShownMs = 0;
    int nShownDevices = 0;
    LoadFigures programLoad;
};
Figures g_figures;

// Runs the event loop, sleeping while nothing happens, until done or the
// time is up; done is asked at least every 100 ms.
void Pump(const std::function<bool()>& done, int nLimitMs)
{
    QDeadlineTimer deadline(nLimitMs);
    QTimer tick;
    tick.start(100);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// mosquitto on a loopback port of its own, no login, $SYS every second.
class CBenchBroker {
public:
    ~CBenchBroker()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool Start()
    {
        m_wPort = FreeListenPort();
        QFile config(m_dir.filePath(QStringLiteral("bench.conf")));
        if (m_wPort == 0 || !config.open(QIODevice::WriteOnly))
            return false;
        config.write("per_listener_settings false\nallow_anonymous true\npersistence false\nsys_interval 1\n"
                     "listener "
                     + QByteArray::number(m_wPort) + " 127.0.0.1\n" + kBrokerLimits);
        config.close();
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(NMS_MOSQUITTO), {QStringLiteral("-c"), config.fileName()});
        for (int i = 0; i < 100; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), m_wPort);
            if (socket.waitForConnected(100))
                return true;
            if (m_process.state() == QProcess::NotRunning)
                return false;
            usleep(100000);
        }
        return false;
    }
    quint16 Port() const { return m_wPort; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_wPort = 0;
};

// The broker's cumulative message counts as it publishes them.
struct SysCounts {
    qint64 nReceived = -1;
    qint64 nSent = -1;
};

int CountedPorts(const CBrokerFleet& fleet)
{
    int n = 0;
    for (const FleetDeviceKey& key : fleet.DeviceKeys()) {
        for (const auto& [nPort, port] : fleet.Device(key)->ports)
            n += port.bHasCounters;
    }
    return n;
}

// The console process's CPU share over a fixed period while every device
// reports, its memory at the end, and the broker's rates meanwhile.
LoadFigures MeasureLoad(qint64 nPid, const SysCounts& counts)
{
    LoadFigures figures;
    Pump([&] { return counts.nReceived >= 0 && counts.nSent >= 0; }, 5000);
    const SysCounts before = counts;
    const ProcessUsage usageBefore = ReadProcessUsage(nPid);
    QElapsedTimer load;
    load.start();
    Pump([] { return false; }, kLoadSeconds * 1000);
    const double dSeconds = double(load.nsecsElapsed()) / 1e9;
    const ProcessUsage usageAfter = ReadProcessUsage(nPid);
    figures.dCpuPercent = 100.0 * (usageAfter.dCpuSeconds - usageBefore.dCpuSeconds) / dSeconds;
    figures.nRssKiB = usageAfter.nRssKiB;
    figures.nPeakRssKiB = usageAfter.nPeakRssKiB;
    if (before.nReceived >= 0 && counts.nReceived > before.nReceived) {
        // The $SYS counts come once a second, so the rate is close, not exact.
        figures.dReceivedPerSecond = double(counts.nReceived - before.nReceived) / dSeconds;
        figures.dSentPerSecond = double(counts.nSent - before.nSent) / dSeconds;
    }
    return figures;
}

#ifdef NMS_CONSOLE_PROGRAM
// The console program attached to the broker, in folders of its own, with
// All Devices open as the restored workspace of an earlier session. Its
// device count pane is also written to its error output as it changes;
// that line is what tells when the whole fleet is shown.
void MeasureConsoleProgram(quint16 wBrokerPort, const SysCounts& counts)
{
    QTemporaryDir home;
    const QString strConfig = home.filePath(QStringLiteral("config/Varnothell"));
    const QString strRun = home.filePath(QStringLiteral("run"));
    QFile settings(strConfig + QStringLiteral("/TavimoorNMS.conf"));
    if (!QDir().mkpath(strConfig) || !QDir().mkpath(strRun) || !settings.open(QIODevice::WriteOnly))
        return;
    QFile::setPermissions(strRun, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    settings.write("[Settings]\nRestore%20Workspace=2\n[Window]\n"
                   R"(Workspace="[{\"kind\":\"all\",\"key\":\"\",\"geometry\":[0,0,1025,420],)"
                   R"(\"header\":\"\",\"filter\":\"\",\"state\":0}]")"
                   "\n");
    settings.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), strRun);
    QProcess console;
    console.setProcessEnvironment(env);
    console.setStandardOutputFile(QProcess::nullDevice());
    console.setReadChannel(QProcess::StandardError);
    QElapsedTimer started;
    started.start();
    console.start(QStringLiteral(NMS_CONSOLE_PROGRAM),
                  {QStringLiteral("--broker"), QStringLiteral("mqtt://127.0.0.1:%1").arg(wBrokerPort)});
    g_figures.bProgram = console.waitForStarted(10000);
    const QByteArray prefix = "Fleet broker: ";
    const int nDevices = kCollectors * kDevicesPerCollector;
    QByteArray said;
    QDeadlineTimer limit(kShownLimitMs);
    while (g_figures.bProgram && g_figures.nShownDevices < nDevices && !limit.hasExpired()
           && console.state() == QProcess::Running) {
        if (!console.waitForReadyRead(500))
            continue;
        said += console.readAllStandardError();
        for (qsizetype nEnd = said.indexOf('\n'); nEnd >= 0; nEnd = said.indexOf('\n')) {
            const QByteArray line = said.left(nEnd);
            said.remove(0, nEnd + 1);
            if (line.startsWith(prefix))
                g_figures.nShownDevices = line.mid(prefix.size()).split(' ').front().toInt();
            else
                std::fprintf(stderr, "console: %s\n", line.constData());
        }
    }
    g_figures.dShownMs = double(started.nsecsElapsed()) / 1e6;
    g_figures.bShown = g_figures.nShownDevices == nDevices;
    if (g_figures.bShown)
        g_figures.programLoad = MeasureLoad(console.processId(), counts);
    console.terminate();
    if (!console.waitForFinished(15000))
        console.kill();
    console.waitForFinished(5000);
}
#endif

void BM_FleetBroker(benchmark::State& state)
{
    for (auto _ : state) {
        CBenchBroker broker;
        std::vector<std::unique_ptr<CLoadedCollector>> collectors;
        g_figures.bReady = broker.Start();
        for (int c = 0; g_figures.bReady && c < kCollectors; ++c) {
            auto& collector = collectors.emplace_back(std::make_unique<CLoadedCollector>());
            g_figures.bReady = collector->Start(
                QStringLiteral(NMS_COLLECTOR_PROGRAM), QStringLiteral(NMS_DEVSIM_PROGRAM), kDevicesPerCollector, kPorts,
                {QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.Port()),
                 QStringLiteral("--mqtt-id"), QStringLiteral("site-%1").arg(c, 2, 10, QLatin1Char('0'))},
                c * 4 + 1);
        }
        if (!g_figures.bReady) {
            state.SkipWithError("the broker or a collector did not start");
            return;
        }

        MqttClientConfig sysConfig;
        sysConfig.address = {QStringLiteral("127.0.0.1"), broker.Port(), false};
        sysConfig.strClientId = QStringLiteral("bench-sys");
        CMqttClient sys(sysConfig);
        SysCounts counts;
        QObject::connect(&sys, &CMqttClient::MessageReceived, [&](const MqttMessage& message) {
            if (message.topic == kSysReceived)
                counts.nReceived = message.payload.toLongLong();
            else if (message.topic == kSysSent)
                counts.nSent = message.payload.toLongLong();
        });
        sys.Subscribe(kSysReceived, 0);
        sys.Subscribe(kSysSent, 0);
        QString error;
        sys.Start(error);

        // The console in a process of its own, so that its CPU and memory
        // are its own and not this harness's (which watches 40 programs).
        QProcess console;
        console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        console.start(QCoreApplication::applicationFilePath(),
                      {QString::fromLatin1(kConsoleOption), QString::number(broker.Port())});
        QByteArray said;
        QDeadlineTimer knownLimit(kKnownLimitMs + 10000);
        while (!said.contains('\n') && !knownLimit.hasExpired() && console.waitForReadyRead(1000))
            said += console.readAllStandardOutput();
        const QList<QByteArray> known = said.trimmed().split(' ');
        if (known.size() == 4 && known[0] == "known") {
            g_figures.dKnownMs = known[1].toDouble();
            g_figures.nDevices = known[2].toInt();
            g_figures.nPorts = known[3].toInt();
        }
        const int nDevices = kCollectors * kDevicesPerCollector;
        g_figures.bKnown = g_figures.nDevices == nDevices && g_figures.nPorts == nDevices * kPorts;
        state.SetIterationTime(g_figures.dKnownMs / 1000.0);

        // Every device reports meanwhile; the console only keeps up.
        g_figures.load = MeasureLoad(console.processId(), counts);
        console.closeWriteChannel();
        console.waitForFinished(15000);
        const QList<QByteArray> totals = console.readAllStandardOutput().trimmed().split(' ');
        if (totals.size() == 4 && totals[0] == "changes") {
            g_figures.dChangesPerSecond = totals[1].toDouble();
            g_figures.nRefused = totals[3].toLongLong();
        }
        if (console.state() != QProcess::NotRunning)
            console.kill();
#ifdef NMS_CONSOLE_PROGRAM
        MeasureConsoleProgram(broker.Port(), counts);
#endif
        sys.Stop();
    }
}

// The console's side: attaches, says when the whole fleet is known, then
// keeps up until its input closes and tells its change batches per second
// over that time and the messages it refused.
int ConsoleMain(quint16 wPort)
{
    BrokerFleetConfig config;
    config.client.address = {QStringLiteral("127.0.0.1"), wPort, false};
    CBrokerFleet fleet(config);
    // The windows' device source over it, as the console runs it.
    CBrokerDeviceSource source(fleet);
    int nChanges = 0;
    QObject::connect(&fleet, &CBrokerFleet::FleetChanged, [&](const FleetChanges&) { ++nChanges; });
    const int nDevices = kCollectors * kDevicesPerCollector;
    QElapsedTimer known;
    known.start();
    QString error;
    if (!fleet.Attach(error))
        return 1;
    // Counted every 100 ms, not after every event: the count walks the fleet.
    QElapsedTimer lastCount;
    lastCount.start();
    Pump(
        [&] {
            if (lastCount.elapsed() < 100)
                return false;
            lastCount.restart();
            return fleet.DeviceCount() == nDevices && CountedPorts(fleet) == nDevices * kPorts
                   && int(source.Devices().size()) == nDevices;
        },
        kKnownLimitMs);
    std::printf("known %.0f %d %d\n", double(known.nsecsElapsed()) / 1e6, fleet.DeviceCount(), CountedPorts(fleet));
    std::fflush(stdout);
    const int nChangesBefore = nChanges;
    QElapsedTimer load;
    load.start();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    bool bClosed = false;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0) {
            input.setEnabled(false);
            bClosed = true;
        }
    });
    Pump([&] { return bClosed; }, 600000);
    std::printf("changes %.1f refused %lld\n", double(nChanges - nChangesBefore) / (double(load.elapsed()) / 1000.0),
                static_cast<long long>(fleet.RefusedCount()));
    fleet.Detach();
    return 0;
}

void PrintLoad(const LoadFigures& load)
{
    std::printf("    while every device reports (%d s): cpu %.1f %% of one core, rss %ld KiB (peak %ld KiB)\n",
                kLoadSeconds, load.dCpuPercent, load.nRssKiB, load.nPeakRssKiB);
    std::printf("    broker meanwhile: %.0f messages/s received, %.0f publishes/s sent to subscribers\n",
                load.dReceivedPerSecond, load.dSentPerSecond);
}

void PrintSummary()
{
    const Figures& f = g_figures;
    if (!f.bReady)
        return;
    std::printf("\nconsole attached to one mosquitto with %d collectors x %d devices x %d ports:\n", kCollectors,
                kDevicesPerCollector, kPorts);
    std::printf("  fleet with the device source, no windows:\n");
    std::printf("    whole fleet known%s after attaching: %.0f ms (%d devices, %d ports with counters)\n",
                f.bKnown ? "" : " NOT", f.dKnownMs, f.nDevices, f.nPorts);
    std::printf("    %.1f change batches/s, %lld messages refused\n", f.dChangesPerSecond,
                static_cast<long long>(f.nRefused));
    PrintLoad(f.load);
    if (!f.bProgram)
        return;
    std::printf("  the console program, offscreen, All Devices open:\n");
    std::printf("    whole fleet shown%s from its start: %.0f ms (%d devices in its count pane)\n",
                f.bShown ? "" : " NOT", f.dShownMs, f.nShownDevices);
    if (f.bShown)
        PrintLoad(f.programLoad);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], kConsoleOption) == 0)
        return ConsoleMain(quint16(std::atoi(argv[2])));
    benchmark::RegisterBenchmark("FleetBroker20x256x4", BM_FleetBroker)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
