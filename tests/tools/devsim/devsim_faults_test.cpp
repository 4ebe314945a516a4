// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's fault modes, against the console core or a raw reader.

#include "console_fixture.h"
#include "devlink/device_frames.h"
#include "support/counting_port_sink.h"
#include "support/event_wait.h"
#include "support/wire_table.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

// Switches on the simulator's fault modes and checks what the console, or a bare socket reader,
// receives. The fixture tests run the whole link and judge it by its slots, the logged sink calls
// and the device counters. The stream tests connect the fleet to a plain listener instead, so that
// they can compare raw bytes before any parsing. In both, the listener comes up before the fleet,
// and both ends share the test thread, so frames move only while a wait or a drain runs the event
// loop.
TEST_F(CConsoleFixture, ClosedDeviceReturnsWithItsMacAndItsWindowsFollow)
{
    StartConsole();
    SimOptions options = FastOptions(0);
    options.faults.nCloseAfterMs = 300;
    options.faults.nReturnAfterMs = 200;
    StartFleet({KnownFleet()[0]}, options);
    ASSERT_TRUE(WaitForIdentities());
    // The checks below name slots 0 and 1 outright, so the device has to begin in slot 0.
    ASSERT_EQ(SlotOf(m_configs[0]), 0);
    BindPortWindow(0);

    // The new connection lands in slot 1 because slot 0 still holds the closed device. Once the
    // returning MAC is recognised, slot 0 is released and its window moves over.
    ASSERT_TRUE(WaitUntil([&] { return m_pFleet->Device(0).Stats().nReconnects >= 1 && SlotOf(m_configs[0]) == 1; }));
    EXPECT_EQ(InUseSlotsWithMac(m_configs[0]), 1);
    EXPECT_FALSE(m_pLink->Slot(0).IsInUse());
    // Both ends of the binding must have moved: the slot points to the window, and the window
    // knows its new slot number.
    EXPECT_EQ(m_pLink->Slot(1).PortFormView(), &m_port);
    EXPECT_EQ(m_port.m_nSlot, 1);
    const std::vector<std::string> calls = m_log.Take();
    // Status reports and other calls stand between these, so each one is searched for on its own
    // and their order is not checked.
    const std::vector<std::string> expected = {"tree.AddDevice(0)", "port.SetAllPortImages(0)",
                                               "tree.DeleteDeviceNode(0)", "port.SetDevice(1)"};
    for (const std::string& call : expected)
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
    // "Auto Sendaric" restarts the monitoring on the new connection.
    EXPECT_TRUE(WaitUntil([&] { return !StatusCalls(m_log.Calls()).empty(); }));
}

TEST_F(CConsoleFixture, SilentDeviceIsClosedByTheSupervision)
{
    LinkTimings timings;
    timings.nSupervisionMs = 50;
    timings.dwSilenceLimitMs = 300;
    StartConsole(timings);
    SimOptions options = FastOptions(0);
    // No close fault is set, so the disconnect awaited below has to come from the console, after
    // 300 ms without a frame.
    options.faults.nSilentAfterMs = 200;
    StartFleet({KnownFleet()[1]}, options);
    ASSERT_TRUE(WaitForIdentities());

    ASSERT_TRUE(WaitUntil([&] { return !m_pFleet->Device(0).IsConnected(); }));
    const std::vector<std::string> calls = m_log.Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "tree.MarkDisconnected(0)"), calls.end());
    EXPECT_FALSE(m_pLink->Slot(0).IsConnected());
}

TEST_F(CConsoleFixture, DuplicateMacLeavesOneSlotAndOneConnection)
{
    StartConsole();
    SimOptions options = FastOptions(0);
    options.faults.bDuplicateMac = true;
    StartFleet(KnownFleet(), options);
    // Both devices must have been greeted first. A connected count of 1 would also hold while the
    // second one is still on its way.
    ASSERT_TRUE(WaitUntil(
        [&] { return m_pFleet->Device(0).Stats().nGreetings == 1 && m_pFleet->Device(1).Stats().nGreetings == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return m_pFleet->ConnectedCount() == 1; }));
    EXPECT_EQ(InUseSlotsWithMac(m_configs[0]), 1);
    // The total count also rules out a leftover slot that holds no MAC or a different one, which
    // the search by MAC would miss.
    EXPECT_EQ(m_pLink->UsedSlotCount(), 1);
}

TEST_F(CConsoleFixture, OversizeFrameOverflowsTheCarryAndTheDeviceIsStopped)
{
    StartConsole();
    SimOptions options = FastOptions(0);
    options.faults.bOversize = true;
    StartFleet({KnownFleet()[1]}, options);
    ASSERT_TRUE(WaitForIdentities());

    // The beep is the first sign of the overflow; the notice and the stop are checked after it.
    // Together with the greeting, the stop is the device's second command.
    ASSERT_TRUE(WaitUntil([&] { return !m_prompter.Beeps().isEmpty(); }));
    EXPECT_EQ(m_prompter.Beeps().front(), std::make_pair(2500, 10));
    const QStringList messages = m_prompter.TakeNotices();
    ASSERT_EQ(messages.size(), 1);
    // The notice opens with the frame's bytes in hex, beginning with the start byte 53. Only the
    // first five are compared.
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("53 04 17 70 01 ")));
    // CMD_STOP 0xFF reached the device; the connection stays.
    ASSERT_TRUE(WaitUntil([&] { return m_pFleet->Device(0).Stats().nCommands == 2; }));
    EXPECT_TRUE(m_pLink->Slot(0).IsConnected());
}

namespace {

// A bare listener that greets each device and keeps what it sends.
class CRawConsole {
public:
    // Port 0 lets the system pick a free port, which Port() then reports. The greeting goes out as
    // soon as a connection is accepted, because the device answers it with its identity. m_pPeer
    // keeps only the latest connection and all received bytes go into one buffer, so an instance
    // serves one device at a time.
    CRawConsole()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // The socket is a child of m_server and is deleted with it, so m_pPeer does not own
            // it.
            m_pPeer = m_server.nextPendingConnection();
            const CommandFrame greeting = BuildCommandFrame(CMD_GREETING, 0, 1700000000);
            m_pPeer->write(reinterpret_cast<const char*>(greeting.bytes.data()), greeting.length);
            QObject::connect(m_pPeer, &QTcpSocket::readyRead, [this] {
                ++m_nReads;
                m_baReceived += m_pPeer->readAll();
            });
        });
    }
    quint16 Port() const { return m_server.serverPort(); }
    QByteArray m_baReceived;
    int m_nReads = 0;

private:
    QTcpServer m_server;
    QTcpSocket* m_pPeer = nullptr;
};

QByteArray ToBytes(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace

TEST(DevsimStream, SplitFramesArriveWholeAndInOrder)
{
    CRawConsole console;
    SimOptions options = FastOptions(console.Port());
    options.faults.bSplit = true;
    const SimDeviceConfig device = KnownFleet()[0];
    CSimFleet fleet({device}, options);
    fleet.Start();
    // A greeting is answered with two frames, the identity and then the active-port count, here
    // for four ports.
    const QByteArray expected = ToBytes(BuildDeviceInfoFrame(device.info, device.ports.data(), 4))
                                + ToBytes(BuildActivePortsFrame(4));
    ASSERT_TRUE(WaitUntil([&] { return console.m_baReceived.size() >= expected.size(); }));
    // The wait ends as soon as enough bytes are there. Draining lets surplus bytes arrive too, so
    // that the exact comparison can catch them.
    DrainEvents();
    EXPECT_EQ(console.m_baReceived, expected);
    EXPECT_GT(fleet.Device(0).Stats().nBytesSent, 0);
    EXPECT_EQ(fleet.Device(0).Stats().nBytesSent, expected.size());
}

TEST(DevsimStream, IdentityIsTheHandWrittenFrame)
{
    CRawConsole console;
    const wire_table::DeviceInfoRow row = wire_table::TwoPortDevice();
    CSimFleet fleet({SimDeviceConfig{row.info, row.ports}}, FastOptions(console.Port()));
    fleet.Start();
    // The expected bytes come from a table and not from BuildDeviceInfoFrame(), so a mistake in
    // that builder cannot hide on both sides of the comparison.
    const QByteArray expected = ToBytes(row.frame);
    ASSERT_TRUE(WaitUntil([&] { return console.m_baReceived.size() >= expected.size() + kActivePortsFrame; }));
    // Comparing hex text makes a failure print the bytes in readable form.
    EXPECT_EQ(console.m_baReceived.left(expected.size()).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(console.m_baReceived.mid(expected.size(), 4).toHex(' '), QByteArray("53 02 00 06"));
}

TEST(DevsimStream, GarbageStandsBetweenIntactFrames)
{
    CRawConsole console;
    SimOptions options = FastOptions(console.Port());
    // A rate of 1.0 puts garbage before each frame, so the stream is garbage, identity, garbage,
    // active ports.
    options.faults.dGarbageRate = 1.0;
    const SimDeviceConfig device = KnownFleet()[1];
    CSimFleet fleet({device}, options);
    fleet.Start();
    const QByteArray info = ToBytes(BuildDeviceInfoFrame(device.info, device.ports.data(), 1));
    const QByteArray active = ToBytes(BuildActivePortsFrame(1));
    // Garbage goes before a frame and not after it, so the stream is complete once it ends with
    // the active-port frame.
    ASSERT_TRUE(WaitUntil([&] { return console.m_baReceived.endsWith(active); }));
    const QByteArray& got = console.m_baReceived;
    // The position of the identity is also the length of the first garbage run, which has to be 1
    // to 16 bytes.
    const qsizetype at = got.indexOf(info);
    ASSERT_GE(at, 1);
    EXPECT_LE(at, 16);
    // Garbage must not begin with the start byte, or a reader could take it for a frame.
    EXPECT_NE(got[0], char(kFrameStart));
    // What remains after taking off the last frame and everything up to the end of the identity is
    // the second run. If the identity begins at 5, the run begins at 5 + info.size().
    const qsizetype gap = got.size() - active.size() - (at + info.size());
    EXPECT_GE(gap, 1);
    EXPECT_LE(gap, 16);
    EXPECT_EQ(fleet.Device(0).Stats().nFramesSent, 2);
    // The byte counter includes the garbage, while the frame counter above leaves it out.
    EXPECT_EQ(fleet.Device(0).Stats().nBytesSent, got.size());
}

TEST_F(CConsoleFixture, FloodedStatusFramesAreAllCountedOnceHeld)
{
    StartConsole();
    SimOptions options = FastOptions(0);
    options.faults.bFlood = true;
    StartFleet(GenerateFleet(4, 4, 2, 16, 1700000000), options);
    ASSERT_TRUE(WaitForIdentities());
    // Sized once and not changed afterwards, because the link is given the address of each
    // element.
    std::vector<CCountingPortSink> ports(m_configs.size());
    for (std::size_t i = 0; i < m_configs.size(); ++i) {
        const int slot = SlotOf(m_configs[i]);
        m_pLink->AttachPortWindow(slot, &m_portDoc, &ports[i]);
        m_pLink->SendCommand(CMD_MONITOR_START, kAllPorts, slot);
    }
    // Enough of the flood on its way before it is held.
    ASSERT_TRUE(WaitUntil([&] { return m_pFleet->StatusFramesSent() > 1000; }, 30000));
    // Once the flood is held, the sent count stands still and the received count can catch up with
    // it.
    m_pFleet->HoldFlood();
    auto counted = [&] {
        std::int64_t n = 0;
        for (const CCountingPortSink& port : ports)
            n += port.m_nFrames;
        return n;
    };
    ASSERT_TRUE(WaitUntil([&] { return m_pFleet->IsWritten() && counted() >= m_pFleet->StatusFramesSent(); }, 30000));
    // The wait accepts a count that is too high; this equality also rejects frames counted twice.
    EXPECT_EQ(counted(), m_pFleet->StatusFramesSent());
    EXPECT_GT(counted(), 1000);
    // The sinks are local and end before the fixture's link does, so each must be detached while
    // it still exists.
    for (const CCountingPortSink& port : ports)
        m_pLink->DetachPortWindow(&port);
}
