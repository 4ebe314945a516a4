// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the console program: the time from starting it to its device
// port accepting a connection, and its memory then, against a minimal Qt
// program of the same shape (startup_reference.cpp) started the same way.
// Both run on the offscreen platform with settings, system and runtime
// folders of the benchmark's own; they take turns, so a change in the
// machine's load falls on both.

#include "settings/settings_keys.h"
#include "spread.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Each round asks the system for a free port, starts the reference program and then the console on
// it, and polls that port until a connection succeeds. The elapsed time and resident memory of
// each go into two vectors, where equal indexes mean the same round. The benchmark function takes
// nothing but its state, so folders and results travel through globals that main sets up before
// the rounds run. After the last round the summary compares the two vectors pair by pair.
constexpr int kRounds = 10;
constexpr auto kStartLimit = std::chrono::seconds(30);
using Clock = std::chrono::steady_clock;

struct StartFigures {
    double dMs = 0;
    long nRssKb = 0;
    bool bListened = false;
};

// Port 0 lets the system choose. The probe closes on return, which frees the port for the program
// about to start; 0 means that listening failed.
quint16 FreeTcpPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::Any, 0) ? probe.serverPort() : 0;
}

bool Accepts(quint16 wPort)
{
    const int h = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(wPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // While nothing listens, loopback refuses the connection at once, so a failed poll costs
    // little. The handle is tested first because connect must not run without a socket.
    const bool bAccepted = h >= 0 && ::connect(h, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (h >= 0)
        ::close(h);
    return bAccepted;
}

long ResidentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   51200 kB" loses its six-character name and its unit, leaving
        // 51200.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Starts the program and polls its port every millisecond until it accepts.
StartFigures TimeStart(const QString& strProgram, const QStringList& arguments, const QProcessEnvironment& env,
                       quint16 wPort)
{
    StartFigures figures;
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The clock starts before the process does, so creating and loading it counts towards the
    // figure.
    const Clock::time_point start = Clock::now();
    program.start(strProgram, arguments);
    if (!program.waitForStarted(10000))
        return figures;
    while (Clock::now() - start < kStartLimit && program.state() == QProcess::Running) {
        if (Accepts(wPort)) {
            // The time is taken before /proc is read, so that reading does not count.
            figures.dMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            figures.nRssKb = ResidentKb(program.processId());
            figures.bListened = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Waiting for the end matters because the next program of the round listens on the same port.
    // One that ignores the polite request for 15 seconds is killed.
    program.terminate();
    if (!program.waitForFinished(15000)) {
        program.kill();
        program.waitForFinished();
    }
    return figures;
}

struct Folders {
    QTemporaryDir base;
    QString Path(const char* szName) const { return base.filePath(QString::fromLatin1(szName)); }
};

// Points at a local of main, which outlives all rounds.
Folders* g_pFolders = nullptr;
std::vector<StartFigures> g_console;
std::vector<StartFigures> g_reference;

QProcessEnvironment ChildEnvironment()
{
    // Starts from the benchmark's own environment and replaces just the entries that decide
    // platform and folders.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), g_pFolders->Path("config"));
    env.insert(QStringLiteral("TAVIMOOR_SYSCONF_DIR"), g_pFolders->Path("etc"));
    env.insert(QStringLiteral("TMPDIR"), g_pFolders->Path("tmp"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), g_pFolders->Path("run"));
    return env;
}

void BM_StartToListening(benchmark::State& state)
{
    const QProcessEnvironment env = ChildEnvironment();
    for (auto _ : state) {
        const quint16 wPort = FreeTcpPort();
        // The console takes its port from the settings, the reference from its argument, so the
        // setting must be written before the console starts.
        if (wPort == 0 || !WriteSettingNumber(Setting::ListeningPort, wPort)) {
            state.SkipWithError("no port for the console");
            return;
        }
        g_reference.push_back(TimeStart(QStringLiteral(NMS_STARTUP_REFERENCE), {QString::number(wPort)}, env, wPort));
        g_console.push_back(TimeStart(QStringLiteral(NMS_CONSOLE_PROGRAM), {}, env, wPort));
        if (!g_console.back().bListened || !g_reference.back().bListened) {
            state.SkipWithError("a program did not listen");
            return;
        }
        // Manual time is in seconds: 250 ms is passed as 0.25.
        state.SetIterationTime(g_console.back().dMs / 1000.0);
        // Counters are overwritten each round and end up holding the last one; the spread over all
        // rounds comes from PrintSummary.
        state.counters["console_ms"] = g_console.back().dMs;
        state.counters["reference_ms"] = g_reference.back().dMs;
        state.counters["console_rss_kb"] = double(g_console.back().nRssKb);
        state.counters["reference_rss_kb"] = double(g_reference.back().nRssKb);
    }
}

void PrintSummary()
{
    std::printf("\nStart to listening, %zu alternated rounds (offscreen):\n", g_console.size());
    using F = const StartFigures&;
    // Values are computed per round and sorted afterwards, so the median ratio is the median of
    // the rounds' ratios, not the ratio of two medians.
    const auto spread = [](const char* szName, auto value, const char* szUnit) {
        PrintSpread(szName, PerRound(g_console, g_reference, value), szUnit);
    };
    spread(
        "reference program", [](F, F r) { return r.dMs; }, "ms");
    spread(
        "console", [](F c, F) { return c.dMs; }, "ms");
    // 240 ms against 200 ms gives 1.2. A reference time of zero yields 0 instead of a division by
    // zero.
    spread(
        "console / reference (goal <= 1.2)", [](F c, F r) { return r.dMs > 0 ? c.dMs / r.dMs : 0; }, "x");
    spread(
        "reference RSS", [](F, F r) { return r.nRssKb / 1024.0; }, "MB");
    spread(
        "console RSS", [](F c, F) { return c.nRssKb / 1024.0; }, "MB");
    spread(
        "console RSS over reference (goal <= 6)", [](F c, F r) { return (c.nRssKb - r.nRssKb) / 1024.0; }, "MB");
}

} // namespace

int main(int argc, char** argv)
{
    Folders folders;
    if (!folders.base.isValid())
        return 1;
    g_pFolders = &folders;
    for (const char* szName : {"config", "etc", "tmp", "run"})
        QDir().mkpath(folders.Path(szName));
    // A runtime folder is expected to be accessible to its owner alone.
    QFile::setPermissions(folders.Path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The console's settings are written where the children read them.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folders.Path("config"));
    QCoreApplication app(argc, argv);
    return RunRounds(argc, argv, "StartToListening", BM_StartToListening, kRounds, PrintSummary);
}
