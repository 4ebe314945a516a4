// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator against the console core: the frames it sends for each command.

#include "console_fixture.h"
#include "devlink/device_text.h"
#include "scope_exchange.h"
#include "support/event_wait.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Runs a simulated fleet against a real console link and checks the frames that answer each
// command. Each test starts the console, then the fleet, and waits for the identities to land in
// slots; only then can it look up a slot, bind a window and send commands. Results are read from
// two sides: the recording sinks that the link fills, and the device's own Stats(). The helper
// here folds a list of status calls into the last transmit count of one port, or 0 when that port
// never reported.
std::uint32_t LastTx(const std::vector<PortStatusCall>& calls, int nPort)
{
    std::uint32_t tx = 0;
    for (const PortStatusCall& c : calls) {
        if (c.nPort == nPort)
            tx = c.txBytes;
    }
    return tx;
}

} // namespace

TEST_F(CConsoleFixture, GreetingIsAnsweredWithTheDeviceIdentity)
{
    StartConsole();
    SimOptions options = FastOptions(0);
    // Five devices in three groups. A port count of 0 leaves the choice to the generator, which
    // picks 1, 4, 16 or 32 for each device.
    StartFleet(GenerateFleet(7, 5, 3, 0, 1700000000), options);
    ASSERT_TRUE(WaitForIdentities());

    for (int i = 0; i < m_pFleet->Count(); ++i) {
        const SimDeviceConfig& device = m_configs[std::size_t(i)];
        // Slots are looked up by MAC, because the order in which devices connect need not match
        // the order of the configs.
        const CDeviceSocket& slot = m_pLink->Slot(SlotOf(device));
        EXPECT_EQ(FieldBytes(slot.Info().name, kNameWidth), FieldBytes(device.info.name, kNameWidth));
        EXPECT_EQ(FieldBytes(slot.Info().group, kNameWidth), FieldBytes(device.info.group, kNameWidth));
        EXPECT_EQ(std::memcmp(slot.Info().ip, device.info.ip, 4), 0);
        EXPECT_EQ(slot.Info().startingTime, device.info.startingTime);
        // A mismatch has to end the test here, since the loop below indexes the slot's ports by
        // the device's port count.
        ASSERT_EQ(slot.Info().portCount, device.ports.size());
        for (std::size_t k = 0; k < device.ports.size(); ++k) {
            EXPECT_EQ(slot.PortConfigOf(k).speed, device.ports[k].speed);
            EXPECT_EQ(slot.PortConfigOf(k).remotePort, device.ports[k].remotePort);
            EXPECT_EQ(slot.PortConfigOf(k).lineFormat, device.ports[k].lineFormat);
        }
        EXPECT_EQ(m_pFleet->Device(i).Stats().nGreetings, 1);
    }
    // The active-port count follows the identity; every demon starts running.
    ASSERT_TRUE(
        WaitUntil([&] { return m_pLink->Slot(SlotOf(m_configs[0])).ActivePorts() == int(m_configs[0].ports.size()); }));
}

TEST_F(CConsoleFixture, MonitoringSendsGrowingStatusOfEveryPortUntilStopAll)
{
    StartConsole();
    StartFleet({KnownFleet()[0]}, FastOptions(0));
    ASSERT_TRUE(WaitForIdentities());
    const int slot = SlotOf(m_configs[0]);
    BindPortWindow(slot);
    m_pLink->SendCommand(CMD_MONITOR_START, kAllPorts, slot);

    ASSERT_TRUE(WaitUntil([&] { return StatusCalls(m_log.Calls()).size() >= 40; }));
    // Take() also empties the log, which is why the sum after the stop adds calls.size() to what
    // has been logged since.
    const std::vector<PortStatusCall> calls = StatusCalls(m_log.Take());
    std::map<int, std::uint32_t> lastTx;
    for (const PortStatusCall& c : calls) {
        ASSERT_GE(c.nPort, 1);
        ASSERT_LE(c.nPort, 4);
        EXPECT_LE(c.demonStatus, 2);
        // The map yields 0 for a port not seen before, so the first report of a port always
        // passes.
        EXPECT_GE(c.txBytes, lastTx[c.nPort]) << "port " << c.nPort;
        lastTx[c.nPort] = c.txBytes;
    }
    // With the numbers limited to 1 to 4 above, four entries mean that every port has reported.
    EXPECT_EQ(lastTx.size(), 4u);
    EXPECT_TRUE(std::any_of(lastTx.begin(), lastTx.end(), [](const auto& p) { return p.second > 0; }));

    // Read before the stop is sent, so the commands the device has already taken cannot satisfy
    // the wait below.
    const int nCommands = m_pFleet->Device(0).Stats().nCommands;
    m_pLink->SendCommand(CMD_STOP, kAllPorts, slot);
    ASSERT_EVENTUALLY(m_pFleet->Device(0).Stats().nCommands > nCommands);
    // Once the device has taken the stop, it sends no more; what it sent
    // before may still wait for a paced read.
    const qint64 nSent = m_pFleet->Device(0).Stats().nStatusFramesSent;
    // The calls taken earlier plus those logged since must reach the device's own count before the
    // log is emptied. Otherwise a late frame would look like a report sent after the stop.
    ASSERT_EVENTUALLY(qint64(calls.size() + StatusCalls(m_log.Calls()).size()) >= nSent);
    m_log.Take();
    // Fifteen status periods without a report (the device reports every 20 ms).
    EXPECT_FALSE(WaitUntil([&] { return !StatusCalls(m_log.Calls()).empty(); }, 300));
}

TEST_F(CConsoleFixture, ResetCountZeroesOnlyThatPortsCounters)
{
    StartConsole();
    StartFleet({KnownFleet()[0]}, FastOptions(0));
    ASSERT_TRUE(WaitForIdentities());
    const int slot = SlotOf(m_configs[0]);
    BindPortWindow(slot);
    m_pLink->SendCommand(CMD_MONITOR_START, kAllPorts, slot);
    // Ports 1 and 3 run at 115200 bit/s, so their counters climb fast.
    ASSERT_TRUE(WaitUntil([&] {
        const auto calls = StatusCalls(m_log.Calls());
        // Both counters have to pass 2000 first. A value below 2000 on port 1 then means a reset,
        // not a counter that is still climbing.
        return LastTx(calls, 1) > 2000 && LastTx(calls, 3) > 2000;
    }));
    // Emptying the log drops the early reports of port 1, whose low counts could satisfy the
    // search below at once.
    const auto before = StatusCalls(m_log.Take());
    const std::uint32_t port3Before = LastTx(before, 3);

    m_pLink->SendCommand(CMD_RESET_COUNT, 1, slot);
    ASSERT_TRUE(WaitUntil([&] {
        const auto calls = StatusCalls(m_log.Calls());
        return std::any_of(calls.begin(), calls.end(),
                           [](const PortStatusCall& c) { return c.nPort == 1 && c.txBytes < 2000; });
    }));
    EXPECT_GE(LastTx(StatusCalls(m_log.Calls()), 3), port3Before);
}

TEST_F(CConsoleFixture, DataScopeShowsRequestsAndAnswersOfTheScopedPortUntilStop)
{
    StartConsole();
    StartFleet({KnownFleet()[0]}, FastOptions(0));
    ASSERT_TRUE(WaitForIdentities());
    const int slot = SlotOf(m_configs[0]);
    BindScopeWindow(slot);
    m_pLink->SendCommand(CMD_SCOPE_START, 2, slot); // "Meter", 9600 bit/s

    // Six records are three exchanges, enough to compare the times of successive requests as well.
    ASSERT_TRUE(WaitUntil([&] { return m_scope.m_records.size() >= 6; }));
    const auto records = m_scope.m_records;
    // Records come in pairs, the request and then its answer. The bound on k + 1 leaves out a last
    // request whose answer has not arrived yet.
    for (std::size_t k = 0; k + 1 < records.size(); k += 2) {
        const auto& tx = records[k];
        const auto& rx = records[k + 1];
        EXPECT_EQ(tx.direction, 1);
        EXPECT_EQ(rx.direction, 0);
        EXPECT_EQ(tx.speedCode, 6);
        EXPECT_EQ(rx.speedCode, 6);
        EXPECT_TRUE(tx.data.startsWith("READ ")) << tx.data.toStdString();
        EXPECT_TRUE(rx.data.startsWith("OK ")) << rx.data.toStdString();
        // "READ ", four digits and the final \r make ten characters. At 9600 bit/s they take 11
        // ms, so with the turnaround of 3 ms the answer is stamped 14 ms after the request.
        EXPECT_TRUE(tx.data.endsWith('\r'));
        EXPECT_EQ(tx.nDataLength, tx.data.size());
        // The answer begins once the request is on the line and a turnaround later.
        EXPECT_EQ(rx.timeStamp - tx.timeStamp, CharactersMs(10, 9600) + 3);
        if (k >= 2) {
            // The previous request stands two records back. Half a period is a loose lower bound,
            // so uneven timers do not fail the test.
            EXPECT_GE(tx.timeStamp - records[k - 2].timeStamp, std::uint32_t(ScopePeriodMs(9600) / 2));
        }
    }

    const int nCommands = m_pFleet->Device(0).Stats().nCommands;
    m_pLink->SendCommand(CMD_STOP, 2, slot);
    ASSERT_EVENTUALLY(m_pFleet->Device(0).Stats().nCommands > nCommands);
    // Records already on their way must arrive before the count is taken as settled, or they would
    // be mistaken for traffic after the stop.
    DrainEvents();
    const std::size_t settled = m_scope.m_records.size();
    EXPECT_FALSE(WaitUntil([&] { return m_scope.m_records.size() != settled; }, 400));
}

TEST_F(CConsoleFixture, PollsAreAnsweredSoTheSupervisionKeepsTheDevice)
{
    LinkTimings timings;
    // Polls go out every 100 ms and 400 ms of silence closes a device. Monitoring is not started
    // here, so no status reports break the silence and the poll answers must do it.
    timings.nPollMs = 100;
    timings.nSupervisionMs = 50;
    timings.dwSilenceLimitMs = 400;
    StartConsole(timings);
    StartFleet({KnownFleet()[1]}, FastOptions(0));
    ASSERT_TRUE(WaitForIdentities());
    const int slot = SlotOf(m_configs[0]);

    // Five polls span more than the silence limit.
    ASSERT_TRUE(WaitUntil([&] { return m_pFleet->Device(0).Stats().nPolls >= 5; }, 10000));
    DrainEvents();
    EXPECT_TRUE(m_pLink->Slot(slot).IsConnected());
    EXPECT_TRUE(m_pFleet->Device(0).IsConnected());
    EXPECT_GE(m_pFleet->Device(0).Stats().nPolls, 5);
    // Polls count as commands too. The one command beyond them is the greeting, so the console
    // sent this device nothing else.
    EXPECT_EQ(m_pFleet->Device(0).Stats().nCommands, m_pFleet->Device(0).Stats().nPolls + 1);
}
