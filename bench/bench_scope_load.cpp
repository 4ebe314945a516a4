// SPDX-License-Identifier: GPL-3.0-or-later
// The console at full load with a real DataScope window: 256 devices with
// 48 ports each reporting every port's status once a second (255 played by
// the simulator program in a process of its own), measured alone, then with
// one port at 230400 bit/s in both directions going into a bare timeline
// (the receive path), then into a DataScope view shown on the offscreen
// platform. The figures are the console thread's CPU time (receive,
// placement and painting) as a share of one core. Last, the latency of the
// streaming device's records: from its sending to the DataScope window, and
// to the view's next repaint (median and max over the records).

#include "datascope/data_scope_view.h"
#include "devlink/wire.h"
#include "platform/core/stop_signals.h"
#include "soak/raw_peer.h"
#include "soak/soak_console.h"
#include "soak/soak_measures.h"
#include "support/event_wait.h"
#include "platform/core/stop_signals.h"
#include "support/quiet_prompter.h"

#include <QEvent>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {
constexpr int kPortsPerDevice = 48;
constexpr int kSimulated = kSlotCount - 1;
constexpr std::uint8_t kScopeMacTail = 0xA0;
constexpr int kSeconds = 5;

class CStayingDocument final : public IDeviceDocument {
public:
    void CloseDocument() override {}
};

// Between the DataScope view and the link: notes how long each record of
// the streaming peer took from its sending to the window (its time stamp is
// the peer's clock in ms), and to the first repaint of the view after it.
class CLatencyProbe final : public QObject, public IScopeSink {
public:
    CLatencyProbe(CDataScopeView& view, const CScopeStreamPeer& peer) : m_view(view), m_peer(peer)
    {
        m_view.viewport()->installEventFilter(this);
    }
    void AppendRecord(const std::uint8_t* record, int nDataLength) override
    {
        m_view.AppendRecord(record, nDataLength);
        ScopeRecordHead head;
        if (m_peer.StartNs() == 0 || !DecodeScopeHead(record, kScopeHeadSize, head))
            return;
        const double dLatencyMs = PeerNowMs() - double(head.timeStamp);
        m_toWindow.push_back(dLatencyMs);
        m_unpainted.push_back(head.timeStamp);
    }
    void Start() override { m_view.Start(); }
    void Stop() override { m_view.Stop(); }
    void SetDevice(DeviceKey key) override { m_view.SetDevice(key); }
    void OnDeviceGone() override { m_view.OnDeviceGone(); }
    std::uint32_t StackedRecordTime(int nDataLength, std::uint8_t speedCode) const override
    {
        return m_view.StackedRecordTime(nDataLength, speedCode);
    }
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        // Following the newest data, a repaint draws every record taken.
        if (pEvent->type() == QEvent::Paint) {
            const double dNowMs = PeerNowMs();
            for (std::uint32_t dwSent : m_unpainted)
                m_toRepaint.push_back(dNowMs - double(dwSent));
            m_unpainted.clear();
        }
        return QObject::eventFilter(pWatched, pEvent);
    }
    std::vector<double> m_toWindow;
    std::vector<double> m_toRepaint;

private:
    double PeerNowMs() const
    {
        const qint64 nNowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::steady_clock::now().time_since_epoch())
                                  .count();
        return double(nNowNs - m_peer.StartNs()) / 1e6;
    }
    CDataScopeView& m_view;
    const CScopeStreamPeer& m_peer;
    std::vector<std::uint32_t> m_unpainted;
};

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Max(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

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
        if (!fleet.waitForStarted()
            || !WaitUntil([&] { return console.ConnectedIdentified() == kSlotCount && scope.Identified(); }, 60000)) {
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

        // The same again through the probe: how late the busy device's
        // bytes reach the window and the screen.
        CLatencyProbe probe(view, scope);
        console.Link().AttachScopeWindow(nSlot, &document, &probe);
        RunEventsFor(kSeconds * 1000);
        console.Link().DetachScopeWindow(&probe);

        fleet.terminate();
        fleet.waitForFinished();
        StopServed({&scope});
        state.counters["cpu_pct_status_only"] = dStatusOnly;
        state.counters["cpu_pct_timeline_only"] = dTimelineOnly;
        state.counters["cpu_pct_with_datascope"] = dWithScope;
        state.counters["window_cpu_pct"] = dWithScope - dTimelineOnly;
        state.counters["scope_bytes_per_s"] = double(nScopeBytes) / kSeconds;
        state.counters["to_window_ms_median"] = Median(probe.m_toWindow);
        state.counters["to_window_ms_max"] = Max(probe.m_toWindow);
        state.counters["to_repaint_ms_median"] = Median(probe.m_toRepaint);
        state.counters["to_repaint_ms_max"] = Max(probe.m_toRepaint);
        state.counters["records_timed"] = double(probe.m_toRepaint.size());
        if (probe.m_toRepaint.empty())
            state.SkipWithError("no record of the busy device was timed");
    }
}
BENCHMARK(BM_FullLoadWithDataScopeView)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The DataScope view alone, shown at 1000 x 700 and following a port at the
// given bit rate in both directions (a record each way every 10 ms), with
// no device link: its thread's CPU share while it takes, places and paints.
void BM_FollowingViewAtRate(benchmark::State& state)
{
    const int nBytes = std::max(1, int(state.range(0) / 10 / 100));
    CQuietPrompter prompter;
    CDataScopeView view(prompter, ProcessStopState(), ScopeOptions{});
    view.resize(1000, 700);
    view.show();
    std::vector<std::uint8_t> record(std::size_t(kScopeHeadSize + 2000), std::uint8_t('U'));
    std::uint32_t dwTime = 1000;
    auto append = [&](int n) {
        for (std::uint8_t direction : {std::uint8_t(1), std::uint8_t(0)}) {
            EncodeScopeHead({direction, 11, std::uint16_t(n), dwTime}, record.data());
            for (int i = 0; i < n; ++i)
                record[std::size_t(kScopeHeadSize + i)] = std::uint8_t(0x21 + (dwTime / 10 + i) % 94);
            view.AppendRecord(record.data(), n);
        }
        dwTime += 10;
    };
    // Two pages of data first, so the view follows from the start.
    for (int i = 0; i < 40; ++i)
        append(2000);
    RunEventsFor(500);
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout, [&] { append(nBytes); });
    feed.start(10);
    for (auto _ : state)
        state.counters["cpu_pct"] = CpuShare();
}
BENCHMARK(BM_FollowingViewAtRate)
    ->Arg(9600)
    ->Arg(38400)
    ->Arg(230400)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
} // namespace
