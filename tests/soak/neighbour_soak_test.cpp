// SPDX-License-Identifier: GPL-3.0-or-later
// Peers that misbehave beside a full table of normal ones: one that floods
// port status frames as fast as its socket takes them, and slow ones that
// send a frame head and then a byte per second. The normal devices' frames
// keep being handled, and memory stays bounded.

#include "soak/fleet_thread.h"
#include "soak/raw_peer.h"
#include "soak/soak_console.h"
#include "soak/soak_measures.h"
#include "devlink/device_text.h"
#include "support/event_wait.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Compares how many status frames the console takes from normal devices in two windows, one before
// and one during the misbehaviour. StartNormal must run first: it fills m_normalMacs, by which
// Measure splits each slot's frame count into normal and other. The console works on the test's
// own thread, so it advances only while RunEventsFor, WaitUntil or StopServed run events. One
// CResidentTrend spans both windows of a test, so its growth figure covers the change from quiet
// to disturbed.
constexpr int kStatusIntervalMs = 250;
constexpr int kConnectLimitMs = 30000;

struct WindowFigures {
    qint64 nFrames = 0; // of the normal devices
    qint64 nFewest = 0; // of one normal device
    qint64 nOthers = 0; // of the misbehaving peers
    double dSeconds = 0;
    // A window of no length gives 0 rather than a division by zero.
    double Rate() const { return dSeconds > 0 ? double(nFrames) / dSeconds : 0; }
};

class CNeighbourSoakTest : public ::testing::Test {
protected:
    // nNormal monitored devices, all identified.
    void StartNormal(int nNormal, const std::vector<SimDeviceConfig>& configs)
    {
        ASSERT_TRUE(m_console.Listen());
        SimOptions options = FleetOptions(m_console.Port(), kStatusIntervalMs);
        options.faults.nReturnAfterMs = 500;
        // The fleet can only be built after Listen, because its options carry the port the console
        // listens on.
        m_pNormal = std::make_unique<CFleetThread>(SliceOf(configs, 0, nNormal), options);
        m_pNormal->Start();
        ASSERT_TRUE(WaitUntil([&] { return m_console.ConnectedIdentified() == nNormal; }, kConnectLimitMs));
        m_console.AttachPortSinks();
        // Taken while the normal devices are the only ones connected, so a peer that joins later
        // is counted under nOthers.
        m_normalMacs = m_console.ConnectedIdentifiedMacs();
        for (const QByteArray& mac : m_normalMacs)
            m_console.Link().SendCommand(CMD_MONITOR_START, kAllPorts, m_console.SlotOfMac(mac));
        RunEventsFor(500);
    }

    // Goes by the MAC rather than the index noted at the start, so a device that came back on
    // another slot still counts as normal.
    bool IsNormalSlot(int i) const
    {
        const CDeviceSocket& slot = m_console.Link().Slot(i);
        return slot.IsInUse() && m_normalMacs.contains(MacText(slot.Info()));
    }

    // Runs the events for ms, sampling resident memory, and counts frames.
    WindowFigures Measure(int ms, CResidentTrend& trend)
    {
        const auto before = m_console.PortFrameCounts();
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        // Steps of 500 ms set the sampling: 5000 ms gives ten samples, and a length between steps
        // is rounded up, 1200 ms to three steps. The rate therefore divides by the measured time,
        // not by ms.
        for (int t = 0; t < ms; t += 500) {
            RunEventsFor(500);
            trend.Sample();
        }
        const auto after = m_console.PortFrameCounts();
        WindowFigures figures;
        figures.dSeconds = double(QDateTime::currentMSecsSinceEpoch() - start) / 1000.0;
        // Starts at the largest value so that the first normal slot's count replaces it.
        figures.nFewest = std::numeric_limits<qint64>::max();
        for (int i = 0; i < kSlotCount; ++i) {
            const qint64 delta = after[std::size_t(i)] - before[std::size_t(i)];
            // The owner is looked up once, after the window, and the slot's whole count goes to
            // that side.
            if (IsNormalSlot(i)) {
                figures.nFrames += delta;
                figures.nFewest = std::min(figures.nFewest, delta);
            } else {
                figures.nOthers += delta;
            }
        }
        return figures;
    }

    static QString WindowLine(const char* name, const WindowFigures& figures)
    {
        return QStringLiteral("%1: normal_frames_per_s=%2 fewest_frames_of_one=%3 other_frames=%4")
            .arg(QLatin1String(name))
            .arg(figures.Rate(), 0, 'f', 0)
            .arg(figures.nFewest)
            .arg(figures.nOthers);
    }

    CSoakConsole m_console;
    // Declared after m_console and so destroyed before it: the devices' thread has ended by the
    // time the console goes.
    std::unique_ptr<CFleetThread> m_pNormal;
    QSet<QByteArray> m_normalMacs;
};

TEST_F(CNeighbourSoakTest, FloodingPeerLeavesOthersServedAndMemoryBounded)
{
    const int nPhaseMs = SoakSeconds(5) * 1000;
    const auto now = std::uint32_t(QDateTime::currentSecsSinceEpoch());
    const std::vector<SimDeviceConfig> configs = GenerateFleet(21, kSlotCount, 4, 4, now);
    // The normal devices take the first kSlotCount - 1 configurations, which leaves one slot and
    // the last configuration to the flooder.
    StartNormal(kSlotCount - 1, configs);
    SimOptions flooding = FleetOptions(m_console.Port());
    flooding.faults.bFlood = true;
    CFleetThread flooder(SliceOf(configs, kSlotCount - 1, 1), flooding);
    flooder.Start();
    const QByteArray floodMac = MacText(configs.back().info);
    // The flooder needs its slot before the sinks are attached again and before a command can be
    // addressed to it by SlotOfMac.
    ASSERT_TRUE(WaitUntil([&] { return m_console.SlotOfMac(floodMac) >= 0; }, kConnectLimitMs));
    // A slot given to a new connection starts with no window.
    m_console.AttachPortSinks();

    CResidentTrend trend;
    // The flooder is already connected in this window but has not been told to report; the
    // CMD_MONITOR_START after it makes the difference between the two windows.
    const WindowFigures quiet = Measure(nPhaseMs, trend);
    m_console.Link().SendCommand(CMD_MONITOR_START, kAllPorts, m_console.SlotOfMac(floodMac));
    const WindowFigures flood = Measure(nPhaseMs, trend);
    // Counts from the flooder's start, while flood.nOthers holds only what the console handled
    // within the window, so the two figures need not agree.
    const qint64 nFloodSent = flooder.StatusFramesSent();
    flooder.Run([](CSimFleet& fleet) { fleet.HoldFlood(); });

    PrintFigures(QStringLiteral("flood"), WindowLine("without_flooder", quiet));
    PrintFigures(QStringLiteral("flood"), WindowLine("with_flooder", flood)
                                              + QStringLiteral(" flooder_frames_per_s=%1 flooder_sent=%2")
                                                    .arg(double(flood.nOthers) / flood.dSeconds, 0, 'f', 0)
                                                    .arg(nFloodSent));
    PrintFigures(QStringLiteral("flood"), trend.Line());

    EXPECT_GT(quiet.nFewest, 0);
    EXPECT_GT(flood.nFewest, 0) << "a normal device's frames stopped arriving beside the flooder";
    EXPECT_GT(flood.nOthers, 0);
    EXPECT_LT(trend.GrowthAfterWarmUpPercent(), 20.0);
}

TEST_F(CNeighbourSoakTest, SlowPeersLeaveOthersServedAndMemoryBounded)
{
    constexpr int kSlow = 16;
    const int nPhaseMs = SoakSeconds(5) * 1000;
    const auto now = std::uint32_t(QDateTime::currentSecsSinceEpoch());
    // Leaves exactly kSlow slots free; with 256 slots, 240 devices are normal and the 16 slow
    // peers fill the table.
    StartNormal(kSlotCount - kSlow, GenerateFleet(22, kSlotCount - kSlow, 4, 4, now));

    CResidentTrend trend;
    const WindowFigures alone = Measure(nPhaseMs, trend);
    CSlowPeers slow(m_console.Port(), kSlow, 1);
    slow.Start();
    // Waiting here also runs the console's events, without which the slow peers would never get
    // the greeting that ConnectIdentified waits for.
    ASSERT_TRUE(WaitUntil([&] { return m_console.ConnectedIdentified() == kSlotCount; }, kConnectLimitMs));
    const WindowFigures beside = Measure(nPhaseMs, trend);
    // The peers' threads are joined here, so the counters read below no longer change.
    StopServed({&slow});

    PrintFigures(QStringLiteral("slow"), WindowLine("without_slow_peers", alone));
    PrintFigures(QStringLiteral("slow"), WindowLine("with_slow_peers", beside)
                                             + QStringLiteral(" slow_peers=%1 slow_bytes_sent=%2 slow_lost=%3")
                                                   .arg(slow.Connected())
                                                   .arg(slow.BytesSent())
                                                   .arg(slow.Lost()));
    PrintFigures(QStringLiteral("slow"), trend.Line());

    EXPECT_GT(alone.nFewest, 0);
    EXPECT_GT(beside.nFewest, 0) << "a normal device's frames stopped arriving beside the slow peers";
    EXPECT_EQ(slow.Connected(), kSlow);
    EXPECT_EQ(slow.Lost(), 0);
    // The heads alone make exactly kSlow * kFrameHeadSize bytes, so a larger sum shows that single
    // bytes followed them.
    EXPECT_GT(slow.BytesSent(), kSlow * kFrameHeadSize);
    EXPECT_LT(trend.GrowthAfterWarmUpPercent(), 20.0);
}

} // namespace
