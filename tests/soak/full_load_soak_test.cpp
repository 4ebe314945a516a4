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

TEST(FullLoadSoakTest, ReportsConsoleCpuShareAndMemory)
{
    const int nSeconds = SoakSeconds(8);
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
    const bool bAllThere =
        WaitUntil([&] { return console.ConnectedIdentified() == kSlotCount && scope.Identified(); }, kConnectLimitMs);
    ASSERT_TRUE(bAllThere) << console.ConnectedIdentified() << " devices identified";

    console.AttachPortSinks();
    console.SendToAll(CMD_MONITOR_START, kAllPorts);
    const int nScopeSlot = console.SlotOfMac(QByteArrayLiteral("00-90-e8-00-00-a0"));
    ASSERT_GE(nScopeSlot, 0);
    console.AttachScopeSink(nScopeSlot);
    console.Link().SendCommand(CMD_SCOPE_START, 1, nScopeSlot);
    // The first reports and records, then the measured run.
    RunEventsFor(2000);

    const auto framesBefore = console.PortFrameCounts();
    const qint64 txBefore = console.ScopeSink().m_nTxBytes;
    const qint64 rxBefore = console.ScopeSink().m_nRxBytes;
    const double cpuBefore = ThreadCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    CResidentTrend trend;
    for (int s = 0; s < nSeconds; ++s) {
        RunEventsFor(1000);
        trend.Sample();
    }
    const double dCpu = ThreadCpuSeconds() - cpuBefore;
    const double dWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const auto framesAfter = console.PortFrameCounts();
    qint64 nFrames = 0;
    qint64 nFewest = std::numeric_limits<qint64>::max();
    for (int i = 0; i < kSlotCount; ++i) {
        const qint64 delta = framesAfter[std::size_t(i)] - framesBefore[std::size_t(i)];
        nFrames += delta;
        nFewest = std::min(nFewest, delta);
    }
    const qint64 nTx = console.ScopeSink().m_nTxBytes - txBefore;
    const qint64 nRx = console.ScopeSink().m_nRxBytes - rxBefore;

    PrintFigures(QStringLiteral("full_load"),
                 QStringLiteral("seconds=%1 devices=%2 ports_each=%3 status_frames_per_s=%4 fewest_of_one_device=%5 "
                                "scope_tx_bytes_per_s=%6 scope_rx_bytes_per_s=%7 console_cpu_pct_of_one_core=%8 "
                                "(goal <= 2)")
                     .arg(nSeconds)
                     .arg(console.ConnectedIdentified())
                     .arg(kPortsPerDevice)
                     .arg(double(nFrames) / dWall, 0, 'f', 0)
                     .arg(nFewest)
                     .arg(double(nTx) / dWall, 0, 'f', 0)
                     .arg(double(nRx) / dWall, 0, 'f', 0)
                     .arg(100.0 * dCpu / dWall, 0, 'f', 2));
    PrintFigures(QStringLiteral("full_load"), trend.Line());

    fleet.terminate();
    fleet.waitForFinished();
    StopServed({&scope});

    EXPECT_GT(nFewest, 0) << "a device's status reports did not arrive";
    EXPECT_GT(nTx, 0);
    EXPECT_GT(nRx, 0);
    EXPECT_EQ(console.Messages(), 0);
}

} // namespace
