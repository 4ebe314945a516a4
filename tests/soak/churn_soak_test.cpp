// SPDX-License-Identifier: GPL-3.0-or-later
// 256 slots under churn: simulated devices that close and come back with
// the same MAC, fall silent, split their frames and send garbage, devices
// that reset their connection in the middle of a frame, and waves of
// connections beyond the table's 256 slots. Afterwards every slot is
// accounted for, descriptors are back to their baseline and resident
// memory has not kept growing.

#include "devlink/device_text.h"
#include "soak/fleet_thread.h"
#include "soak/raw_peer.h"
#include "soak/soak_console.h"
#include "soak/soak_measures.h"
#include "support/event_wait.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

constexpr int kStable = 152;
constexpr int kClosing = 48;
constexpr int kSilent = 16;
constexpr int kGarbled = 16;
constexpr int kResetting = 8;
constexpr int kSimulated = kStable + kClosing + kSilent + kGarbled;
constexpr int kCrowdPerWave = 48;
constexpr int kSettleMs = 30000;

LinkTimings ChurnTimings()
{
    LinkTimings timings;
    timings.nPollMs = 1000;
    timings.nSupervisionMs = 250;
    timings.dwSilenceLimitMs = 3000;
    return timings;
}

struct ChurnCounts {
    int nInUse = 0;
    int nConnected = 0;
    int nDuplicateMacs = 0;
    int nInUseUnidentified = 0;
};

ChurnCounts CountSlots(CDeviceLink& link)
{
    ChurnCounts counts;
    QSet<QByteArray> macs;
    for (int i = 0; i < kSlotCount; ++i) {
        const CDeviceSocket& slot = link.Slot(i);
        if (!slot.IsInUse())
            continue;
        ++counts.nInUse;
        counts.nConnected += slot.IsConnected() ? 1 : 0;
        if (!slot.IsIdentified()) {
            ++counts.nInUseUnidentified;
            continue;
        }
        const QByteArray mac = MacText(slot.Info());
        counts.nDuplicateMacs += macs.contains(mac) ? 1 : 0;
        macs.insert(mac);
    }
    return counts;
}

class CChurnSoakTest : public ::testing::TestWithParam<bool> {};

TEST_P(CChurnSoakTest, EverySlotAccountedForAndNothingLeaks)
{
    const bool bAutoDelete = GetParam();
    const int nRunSeconds = SoakSeconds(8);
    CSoakConsole console(ChurnTimings());
    console.Preferences().m_bAutoDelete = bAutoDelete;
    ASSERT_TRUE(console.Listen());
    const quint16 port = console.Port();
    const int nFdBaseline = OpenFdCount();

    const auto now = std::uint32_t(QDateTime::currentSecsSinceEpoch());
    const std::vector<SimDeviceConfig> all = GenerateFleet(11, kSimulated, 6, 4, now);
    // Like device servers, every device connects again after losing its
    // connection (also when the console turned it away for want of a slot).
    SimOptions steady = FleetOptions(port);
    steady.faults.nReturnAfterMs = 500;
    SimOptions closing = FleetOptions(port);
    closing.faults.nCloseAfterMs = 1200;
    closing.faults.nReturnAfterMs = 300;
    closing.faults.bSplit = true;
    SimOptions silent = FleetOptions(port);
    silent.faults.nSilentAfterMs = 800;
    silent.faults.nReturnAfterMs = 300;
    SimOptions garbled = FleetOptions(port);
    garbled.faults.bSplit = true;
    garbled.faults.dGarbageRate = 0.3;
    garbled.faults.nReturnAfterMs = 500;

    auto stable = std::make_unique<CFleetThread>(SliceOf(all, 0, kStable), steady);
    auto churning = std::make_unique<CFleetThread>(SliceOf(all, kStable, kClosing), closing);
    auto quiet = std::make_unique<CFleetThread>(SliceOf(all, kStable + kClosing, kSilent), silent);
    auto garbage = std::make_unique<CFleetThread>(SliceOf(all, kStable + kClosing + kSilent, kGarbled), garbled);
    CResettingPeers resetting(port, kResetting, 1);
    CCrowdPeers crowd(port, kCrowdPerWave);
    for (CFleetThread* fleet : {stable.get(), churning.get(), quiet.get(), garbage.get()})
        fleet->Start();
    resetting.Start();
    crowd.Start();

    CResidentTrend trend;
    int nMostInUse = 0;
    for (int s = 0; s < nRunSeconds * 2; ++s) {
        RunEventsFor(500);
        trend.Sample();
        nMostInUse = std::max(nMostInUse, console.Link().UsedSlotCount());
    }

    // The faults end; the stable devices stay and the table must settle.
    StopServed({&crowd, &resetting});
    churning->Stop();
    quiet->Stop();
    garbage->Stop();
    QSet<QByteArray> expected;
    const bool bSettled = WaitUntil(
        [&] {
            expected = stable->ConnectedMacs();
            const ChurnCounts counts = CountSlots(console.Link());
            const bool bTableSettled = !bAutoDelete || counts.nInUse == counts.nConnected;
            return expected.size() == kStable && counts.nConnected == kStable && counts.nInUseUnidentified == 0
                   && bTableSettled && console.ConnectedIdentifiedMacs() == expected;
        },
        kSettleMs);
    const ChurnCounts counts = CountSlots(console.Link());
    const int nTurnedAway = crowd.TurnedAway();
    PrintFigures(bAutoDelete ? "churn auto_delete=1" : "churn auto_delete=0",
                 QStringLiteral("seconds=%1 most_slots_in_use=%2 slots_in_use=%3 connected=%4 fleet_connected=%5 "
                                "reset_cycles=%6 crowd_greeted=%7 crowd_turned_away=%8 carry_overflows=%9")
                     .arg(nRunSeconds)
                     .arg(nMostInUse)
                     .arg(counts.nInUse)
                     .arg(counts.nConnected)
                     .arg(expected.size())
                     .arg(resetting.Cycles())
                     .arg(crowd.Greeted())
                     .arg(nTurnedAway)
                     .arg(console.Messages()));
    PrintFigures(QStringLiteral("churn"), trend.Line());

    EXPECT_TRUE(bSettled);
    EXPECT_EQ(console.ConnectedIdentifiedMacs(), expected);
    EXPECT_EQ(counts.nConnected, kStable);
    EXPECT_EQ(counts.nDuplicateMacs, 0);
    EXPECT_EQ(counts.nInUseUnidentified, 0);
    if (bAutoDelete)
        EXPECT_EQ(counts.nInUse, kStable);
    else { // lost devices stay, each in one slot; one that never got to
           // identify itself in a short run holds none
        EXPECT_GT(counts.nInUse, kStable);
        EXPECT_LE(counts.nInUse, kSimulated + kResetting);
    }
    // With the lost devices kept the table stays near full; the crowd then
    // gets the slots of the devices lost longest ago instead of being
    // turned away (it is only while every slot is connected).
    EXPECT_GT(crowd.Greeted(), 0);
    EXPECT_GT(resetting.Cycles(), 0);
    EXPECT_LT(trend.GrowthAfterWarmUpPercent(), 20.0);

    // Everything goes; the console's descriptors are back to the baseline.
    stable.reset();
    churning.reset();
    quiet.reset();
    garbage.reset();
    for (int i = 0; i < kSlotCount; ++i) {
        if (console.Link().Slot(i).IsInUse())
            console.Link().ReleaseSlot(i);
    }
    const bool bFdsBack = WaitUntil([&] { return OpenFdCount() <= nFdBaseline; }, 5000);
    PrintFigures(QStringLiteral("churn"),
                 QStringLiteral("fd_baseline=%1 fd_after=%2").arg(nFdBaseline).arg(OpenFdCount()));
    EXPECT_TRUE(bFdsBack);
}

INSTANTIATE_TEST_SUITE_P(AutoDelete, CChurnSoakTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

} // namespace
