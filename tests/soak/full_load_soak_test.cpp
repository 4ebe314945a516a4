// SPDX-License-Identifier: GPL-3.0-or-later
// The console at a realistic full load: 256 devices with 48 ports each
// reporting every port's status once a second (255 of them played by the
// simulator program in a process of its own), and one DataScope at
// 230400 bit/s in both directions. Reports the console thread's CPU time as
// a share of one core and the resident memory.

#include "soak/raw_peer.h"
#include "soak/soak_console.h"
#include "soak/soak_measures.h"
#include "support/event_wait.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <chrono>

namespace {

constexpr int kPortsPerDevice = 48;
constexpr int kSimulated = kSlotCount - 1;
constexpr int kConnectLimitMs = 60000;
constexpr std::uint8_t kScopeMacTail = 0xA0;

struct LoadWindow {
    double dWall = 0;
    double dCpu = 0;
    qint64 nFrames = 0;
    qint64 nFewest = 0; // status reports of the device with the fewest
    qint64 nTx = 0;     // DataScope data bytes
    qint64 nRx = 0;
    CResidentTrend trend;

    QString Line() const
    {
        return QStringLiteral("status_frames_per_s=%1 fewest_of_one_device=%2 scope_tx_bytes_per_s=%3 "
                              "scope_rx_bytes_per_s=%4 console_cpu_pct_of_one_core=%5 (goal <= 2) ")
                   .arg(double(nFrames) / dWall, 0, 'f', 0)
                   .arg(nFewest)
                   .arg(double(nTx) / dWall, 0, 'f', 0)
                   .arg(double(nRx) / dWall, 0, 'f', 0)
                   .arg(100.0 * dCpu / dWall, 0, 'f', 2)
               + trend.Line();
    }
};

// The console thread's CPU time, frames and memory over nSeconds.
LoadWindow MeasureWindow(CSoakConsole& console, int nSeconds)
{
    LoadWindow window;
    const auto framesBefore = console.PortFrameCounts();
    const qint64 txBefore = console.ScopeSink().m_nTxBytes;
    const qint64 rxBefore = console.ScopeSink().m_nRxBytes;
    const double cpuBefore = ThreadCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    for (int s = 0; s < nSeconds; ++s) {
        RunEventsFor(1000);
        window.trend.Sample();
    }
    window.dCpu = ThreadCpuSeconds() - cpuBefore;
    window.dWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const auto framesAfter = console.PortFrameCounts();
    window.nFewest = std::numeric_limits<qint64>::max();
    for (int i = 0; i < kSlotCount; ++i) {
        const qint64 delta = framesAfter[std::size_t(i)] - framesBefore[std::size_t(i)];
        window.nFrames += delta;
        window.nFewest = std::min(window.nFewest, delta);
    }
    window.nTx = console.ScopeSink().m_nTxBytes - txBefore;
    window.nRx = console.ScopeSink().m_nRxBytes - rxBefore;
    return window;
}

TEST(FullLoadSoakTest, ReportsConsoleCpuShareAndMemory)
{
    const int nSeconds = SoakSeconds(5);
    CSoakConsole console;
    ASSERT_TRUE(console.Listen());
    QProcess fleet;
    fleet.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fleet.start(QStringLiteral(NMS_DEVSIM_PATH),
                {QStringLiteral("--port"), QString::number(console.Port()), QStringLiteral("--count"),
                 QString::number(kSimulated), QStringLiteral("--ports"), QString::number(kPortsPerDevice),
                 QStringLiteral("--seed"), QStringLiteral("31"), QStringLiteral("--status-interval"),
                 QStringLiteral("1000")});
    ASSERT_TRUE(fleet.waitForStarted());
    CScopeStreamPeer scope(console.Port(), kPortsPerDevice, kScopeMacTail);
    scope.Start();
    const bool bAllThere = WaitUntil([&] { return console.ConnectedIdentified() == kSlotCount && scope.Identified(); },
                                     kConnectLimitMs);
    ASSERT_TRUE(bAllThere) << console.ConnectedIdentified() << " devices identified";

    console.AttachPortSinks();
    console.SendToAll(CMD_MONITOR_START, kAllPorts);
    // The first reports, then the measured runs: status alone, then with
    // the DataScope.
    RunEventsFor(2000);
    const LoadWindow status = MeasureWindow(console, nSeconds);
    const int nScopeSlot = console.SlotOfMac(QByteArrayLiteral("00-90-e8-00-00-a0"));
    ASSERT_GE(nScopeSlot, 0);
    console.AttachScopeSink(nScopeSlot);
    console.Link().SendCommand(CMD_SCOPE_START, 1, nScopeSlot);
    RunEventsFor(1000);
    const LoadWindow scoped = MeasureWindow(console, nSeconds);

    PrintFigures(
        QStringLiteral("full_load"),
        QStringLiteral("seconds=%1 devices=%2 ports_each=%3").arg(nSeconds).arg(kSlotCount).arg(kPortsPerDevice));
    PrintFigures(QStringLiteral("full_load status_only"), status.Line());
    PrintFigures(QStringLiteral("full_load with_datascope"), scoped.Line());

    fleet.terminate();
    fleet.waitForFinished();
    StopServed({&scope});

    for (const LoadWindow* window : {&status, &scoped})
        EXPECT_GT(window->nFewest, 0) << "a device's status reports did not arrive";
    EXPECT_GT(scoped.nTx, 0);
    EXPECT_GT(scoped.nRx, 0);
    EXPECT_EQ(console.Messages(), 0);
}

} // namespace
