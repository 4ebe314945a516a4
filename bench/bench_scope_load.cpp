// SPDX-License-Identifier: GPL-3.0-or-later
// The console at full load with a real DataScope window: 256 devices with
// 48 ports each reporting every port's status once a second (255 played by
// the simulator program in a process of its own), measured alone, then with
// one port at 230400 bit/s in both directions going into a bare timeline
// (the receive path), then into a DataScope view shown on the offscreen
// platform. The figures are the console thread's CPU time (receive,
// placement and painting) as a share of one core.

#include "datascope/data_scope_view.h"
#include "devlink/wire.h"
#include "platform/core/stop_signals.h"
#include "soak/raw_peer.h"
#include "soak/soak_console.h"
#include "soak/soak_measures.h"
#include "support/event_wait.h"
#include "support/quiet_prompter.h"

#include <QProcess>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {
constexpr int kPortsPerDevice = 48;
constexpr int kSimulated = kSlotCount - 1;
constexpr std::uint8_t kScopeMacTail = 0xA0;
constexpr int kSeconds = 5;

class CStayingDocument final : public IDeviceDocument {
public:
    void CloseDocument() override {}
};

// CPU share of the console thread over kSeconds of events.
double CpuShare()
{
    const double dCpu0 = ThreadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    RunEventsFor(kSeconds * 1000);
    const double dWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return 100.0 * (ThreadCpuSeconds() - dCpu0) / dWall;
}

void BM_FullLoadWithDataScopeView(benchmark::State& state)
{
    for (auto _ : state) {
        CSoakConsole console;
        if (!console.Listen()) {
            state.SkipWithError("cannot listen");
            return;
        }
        QProcess fleet;
        fleet.start(QStringLiteral(NMS_DEVSIM_PATH),
                    {QStringLiteral("--port"), QString::number(console.Port()), QStringLiteral("--count"),
                     QString::number(kSimulated), QStringLiteral("--ports"), QString::number(kPortsPerDevice),
                     QStringLiteral("--seed"), QStringLiteral("31"), QStringLiteral("--status-interval"),
                     QStringLiteral("1000")});
        CScopeStreamPeer scope(console.Port(), kPortsPerDevice, kScopeMacTail);
        scope.Start();
        if (!fleet.waitForStarted() ||
            !WaitUntil([&] { return console.ConnectedIdentified() == kSlotCount && scope.Identified(); }, 60000)) {
            state.SkipWithError("the fleet did not connect");
            return;
        }
        console.AttachPortSinks();
        console.SendToAll(CMD_MONITOR_START, kAllPorts);
        RunEventsFor(2000);
        const double dStatusOnly = CpuShare();

        // The port's records into a bare timeline: the receive path's share.
        const int nSlot = console.SlotOfMac(QByteArrayLiteral("00-90-e8-00-00-a0"));
        console.AttachScopeSink(nSlot);
        console.Link().SendCommand(CMD_SCOPE_START, 1, nSlot);
        RunEventsFor(1000);
        const double dTimelineOnly = CpuShare();
        console.Link().DetachScopeWindow(&console.ScopeSink());

        CQuietPrompter prompter;
        CDataScopeView view(prompter, ProcessStopState(), ScopeOptions{});
        view.resize(1000, 700);
        view.show();
        CStayingDocument document;
        console.Link().AttachScopeWindow(nSlot, &document, &view);
        RunEventsFor(1000);
        const qint64 nBytesBefore = scope.ScopeBytesSent();
        const double dWithScope = CpuShare();
        const qint64 nScopeBytes = scope.ScopeBytesSent() - nBytesBefore;
        console.Link().DetachScopeWindow(&view);

        fleet.terminate();
        fleet.waitForFinished();
        StopServed({&scope});
        state.counters["cpu_pct_status_only"] = dStatusOnly;
        state.counters["cpu_pct_timeline_only"] = dTimelineOnly;
        state.counters["cpu_pct_with_datascope"] = dWithScope;
        state.counters["window_cpu_pct"] = dWithScope - dTimelineOnly;
        state.counters["scope_bytes_per_s"] = double(nScopeBytes) / kSeconds;
    }
}
BENCHMARK(BM_FullLoadWithDataScopeView)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace
