// SPDX-License-Identifier: GPL-3.0-or-later
// What each frame does to a slot and its windows, with a device played over
// a real loopback connection and windows that record every call.

#include "devlink/device_link.h"
#include "devlink/device_text.h"
#include "support/event_wait.h"
#include "support/fixed_link_preferences.h"
#include "support/recording_sinks.h"
#include "support/slot_state_seed.h"
#include "support/scripted_prompter.h"
#include "support/test_peer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Plays a device over a loopback socket against a real CDeviceLink and checks what its frames
// leave in slot 0, in the windows' call log and on the wire. SetUp listens, connects the peer and
// sets the greeting aside; Deliver sends bytes and waits until the link has begun to take them;
// the test then reads the slot and takes the log. The recording windows share one CCallLog, so
// calls to different windows are compared in the order they came. Taking the log empties it, so a
// check covers the calls since the last one.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The fixed 2 is the value that tests later look for in PortDemonStatus. The frame is 27 bytes
// long: four of head, 22 of payload and the end byte.
Bytes StatusFrame(int port, std::uint32_t txBytes = 100)
{
    return BuildPortStatusFrame({std::int8_t(port), 2, txBytes, 200, 3, 4, 5});
}

// The log entry that StatusFrame with the same arguments must cause. The fixed numbers in both
// helpers have to be changed together.
std::string StatusCall(int port, std::uint32_t txBytes = 100)
{
    return "port.UpdatePortStatus(" + std::to_string(port) + ",2," + std::to_string(txBytes) + ",200,3,4,5)";
}

class CFrameHandlingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every receive notification takes one tick, so a test can wait for it.
        m_link.SetTickSource([this] { return ++m_dwTicks; });
        m_link.SetGroupTree(&m_tree);
        // A fixed clock makes the greeting predictable, and it must be set before the peer
        // connects: 0x5E0BE100 goes out as the bytes 5E 0B E1 00.
        m_link.SetClock([] { return QDateTime::fromSecsSinceEpoch(0x5E0BE100, Qt::UTC); });
        // Port 0 lets the system choose a free port, which the peer then reads from the listen
        // result.
        ASSERT_TRUE(m_link.Listen(0));
        ASSERT_TRUE(m_peer.Connect(m_link.GetListenResult().wPort));
        // The greeting's eight bytes can arrive only after the link has accepted the connection,
        // so slot 0 can be checked next.
        ASSERT_TRUE(m_peer.WaitForBytes(8));
        ASSERT_TRUE(m_link.Slot(0).IsInUse());
        // Taken out of the peer here, so that a test finds only the bytes that its own steps
        // caused.
        m_baGreeting = m_peer.TakeReceived();
    }

    // Sends the bytes and lets the link handle the receive they cause.
    void Deliver(const Bytes& bytes)
    {
        const std::uint32_t before = m_dwTicks;
        m_peer.Send(bytes);
        // The first tick after the send ends this wait, so it suits data that arrives in one
        // receive. DrainEvents then runs what that receive posted, such as the tree's refresh.
        ASSERT_TRUE(WaitUntil([&] { return m_dwTicks != before; }));
        DrainEvents();
    }

    // Left to the tests, because a port status has no effect while no port window is attached.
    void OpenPortWindow() { m_link.AttachPortWindow(0, &m_portDoc, &m_port); }

    CDeviceSocket& Slot() { return m_link.Slot(0); }

    std::uint32_t m_dwTicks = 1;
    QByteArray m_baGreeting;
    CScriptedPrompter m_prompter;
    CFixedPreferences m_preferences;
    // Declared after the prompter and the preferences, which its initializer uses: members are
    // constructed in the order of declaration.
    CDeviceLink m_link{m_prompter, m_preferences};
    CTestPeer m_peer;
    // Has to stay above the recording windows, whose initializers are given this log.
    CCallLog m_log;
    CRecordingTree m_tree{m_log};
    CRecordingPort m_port{m_log};
    CRecordingDocument m_portDoc{m_log, "portDoc"};
    CRecordingOverview m_overview{m_log};
    CRecordingDocument m_overviewDoc{m_log, "overviewDoc"};
    CRecordingScope m_scope{m_log};
    CRecordingDocument m_scopeDoc{m_log, "scopeDoc"};
};

TEST_F(CFrameHandlingTest, CommandsGoOutAsOneFrameEach)
{
    EXPECT_EQ(m_baGreeting, QByteArray("\x53\x01\x00\x45\x5E\x0B\xE1\x00", 8));
    // Only the low byte of the argument fits into the frame: 0x103 goes out as 03.
    m_link.SendCommand(CMD_SCOPE_START, 0x103, 0);
    m_link.SendCommand(CMD_POLL, 0, 0);
    ASSERT_TRUE(m_peer.WaitForBytes(8));
    EXPECT_EQ(m_peer.TakeReceived(), QByteArray("\x53\x04\x03\x45\x53\x02\x00\x45", 8));
}

TEST_F(CFrameHandlingTest, DeviceInfoIsStoredWithHostOrderStartingTimeAndReachesItsGroupAndTree)
{
    m_link.GroupDocs().Add("Lab group", &m_overviewDoc, &m_overview);
    const Bytes frame = MakeDeviceInfoFrame(9, "Dev9", "Lab group", 4);
    // Four head bytes, a 116-byte device block, four port records of 32 bytes and the end byte
    // make 249.
    ASSERT_EQ(frame.size(), 249u);
    Deliver(frame);

    const DeviceInfo expected = MakeDeviceInfo(9, "Dev9", "Lab group", 4);
    EXPECT_EQ(std::memcmp(&Slot().Info(), &expected, sizeof expected), 0);
    // Written out as a number, because the comparison above would also pass if the expected value
    // had its bytes in the same wrong order.
    EXPECT_EQ(Slot().Info().startingTime, 1072915200u);
    for (int k = 0; k < 4; ++k) {
        PortConfig config;
        // Record k starts at 120 + 32 * k in the frame, so the last one covers bytes 216 to 247,
        // just before the end byte.
        ASSERT_TRUE(DecodePortConfig(frame.data() + 120 + 32 * k, kPortConfigSize, config));
        EXPECT_EQ(std::memcmp(&Slot().PortConfigOf(k), &config, sizeof config), 0) << k;
    }
    EXPECT_EQ(Slot().PortConfigOf(3).remotePort, 4003);
    // The group's list is refreshed at once; the tree by the posted message.
    EXPECT_EQ(m_log.Take(), (Calls{"overview.InsertDevice(false,0)", "tree.AddDevice(0)"}));
}

TEST_F(CFrameHandlingTest, DeviceInfoKeepsOnlyThePortRecordsPresentAndAtMost48)
{
    struct Case {
        int nClaimed;
        int nPresent;
        int nKept;
    };
    // The number kept is the smallest of claimed, present and 48: 255 claimed with 50 present
    // keeps 48, 10 with 3 keeps 3, and 4 with 6 keeps 4.
    const Case cases[] = {{60, 60, 48}, {255, 50, 48}, {10, 3, 3}, {4, 6, 4}, {2, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nClaimed << " claimed, " << c.nPresent << " present");
        PortConfig untouched{};
        std::strcpy(untouched.name, "untouched");
        // All records are marked before each case, so one written past the kept count shows up,
        // and one left by the case before cannot pass as new.
        for (int k = 0; k < kMaxPorts; ++k)
            CSlotStateSeed::PortConfigOf(Slot(), k) = untouched;
        Bytes frame = MakeDeviceInfoFrame(1, "Dev", "G", c.nPresent);
        // The count byte lies at offset 106 of the block, behind the four head bytes. It is
        // changed after building, so that the claim can differ from the records present.
        frame[4 + 106] = std::uint8_t(c.nClaimed);
        Deliver(frame);
        EXPECT_EQ(Slot().Info().portCount, c.nKept);
        for (int k = 0; k < kMaxPorts; ++k) {
            const QByteArray expected = k < c.nKept ? QByteArray("Port") + QByteArray::number(k + 1) : "untouched";
            EXPECT_EQ(FieldBytes(Slot().PortConfigOf(k).name, kPortNameWidth), expected) << k;
        }
    }
}

TEST_F(CFrameHandlingTest, DeviceInfoTextsWithoutNulStayInsideTheirFields)
{
    DeviceInfo info = MakeDeviceInfo(2, "", "", 1);
    // Fields are filled to their last byte with a letter of their own, so text that ran on into a
    // neighbour would show.
    std::memset(info.name, 'N', kNameWidth);
    std::memset(info.group, 'G', kNameWidth);
    std::memset(info.location, 'L', kNameWidth);
    PortConfig port{};
    std::memset(port.name, 'P', kPortNameWidth);
    Deliver(BuildDeviceInfoFrame(info, &port, 1));
    EXPECT_EQ(FieldBytes(Slot().Info().name, kNameWidth), QByteArray(kNameWidth, 'N'));
    EXPECT_EQ(FieldBytes(Slot().Info().group, kNameWidth), QByteArray(kNameWidth, 'G'));
    EXPECT_EQ(FieldBytes(Slot().Info().location, kNameWidth), QByteArray(kNameWidth, 'L'));
    EXPECT_EQ(FieldBytes(Slot().PortConfigOf(0).name, kPortNameWidth), QByteArray(kPortNameWidth, 'P'));
    EXPECT_EQ(MacText(Slot().Info()), "00-90-e8-00-00-02");
}

TEST_F(CFrameHandlingTest, DeviceInfoShorterThanItsBlockChangesNothing)
{
    const Bytes full = MakeDeviceInfoFrame(3, "Dev", "G", 0);
    // Skips the head of the full frame and takes its block less the last byte. The new frame is
    // well formed, so it is the block's length that gets it refused.
    Deliver(BuildFrame(FRAME_DEVICE_INFO, full.data() + 4, kDeviceInfoSize - 1));
    // Would be 3 if the block had been taken.
    EXPECT_EQ(Slot().Info().mac[5], 0);
    EXPECT_TRUE(m_log.Take().empty());
}

TEST_F(CFrameHandlingTest, PortStatusReachesAnOpenPortWindowForPorts1To48Only)
{
    OpenPortWindow();
    // A value that no frame here carries, so an entry that was not written can be told from one
    // set to 2.
    CSlotStateSeed::FillPortStatus(Slot(), 0x77);
    // A longer frame is read for its first 22 payload bytes; a shorter one is skipped.
    Bytes longer = StatusFrame(7, 70);
    // The 13 extra bytes go in before the end byte and have its value, 0x45, so the end of the
    // frame must be found by its length and not by a search.
    longer.insert(longer.end() - 1, 13, 0x45);
    // The length field counts the whole frame. It is set again so that the frame stays well formed
    // and only its payload size is unusual.
    WriteBE16(longer.data() + 2, std::uint16_t(longer.size()));
    ASSERT_EQ(longer.size(), 40u);
    Bytes shorter = StatusFrame(8);
    // Removes the last payload byte, not the end byte, which leaves 21 of the 22 bytes needed.
    shorter.erase(shorter.end() - 2);
    WriteBE16(shorter.data() + 2, std::uint16_t(shorter.size()));
    Deliver(Join({StatusFrame(1, 10), StatusFrame(0), StatusFrame(49), StatusFrame(-1), StatusFrame(-128),
                  StatusFrame(48, 480), longer, shorter}));
    EXPECT_EQ(m_log.Take(), (Calls{StatusCall(1, 10), StatusCall(48, 480), StatusCall(7, 70)}));
    // The link keeps the status of each port the window took, and only those.
    for (int k = 0; k < kMaxPorts; ++k)
        EXPECT_EQ(Slot().PortDemonStatus(k), k == 0 || k == 6 || k == 47 ? 2 : 0x77) << k;
}

// A window that lets the device go while it takes a run of statuses (its
// message box ran a nested loop) keeps the run it was handed, but gets none
// of the frames behind it in that read, and no status of the run is kept
// for the freed slot.
TEST_F(CFrameHandlingTest, PortStatusAfterTheSlotWasLetGoInsideTheWindowIsDropped)
{
    OpenPortWindow();
    // Frees the slot from inside the window's own call, while the link is still handing over the
    // run of statuses.
    m_port.m_onStatus = [this](int nPort) {
        if (nPort == 2)
            m_link.ReleaseSlot(0);
    };
    const std::uint8_t activePorts = 3;
    // The active ports frame ends the run of statuses 1 and 2, so status 3 lies behind it and must
    // not reach the window.
    Deliver(Join({StatusFrame(1), StatusFrame(2), BuildFrame(FRAME_ACTIVE_PORTS, &activePorts, 1), StatusFrame(3)}));
    Calls statusCalls;
    // Only status calls are compared, whatever else the release may have logged.
    for (const std::string& call : m_log.Take()) {
        if (call.rfind("port.UpdatePortStatus", 0) == 0)
            statusCalls.push_back(call);
    }
    EXPECT_EQ(statusCalls, (Calls{StatusCall(1), StatusCall(2)}));
    EXPECT_FALSE(Slot().IsInUse());
    EXPECT_EQ(Slot().PortFormView(), nullptr);
    // The window was handed both statuses, yet neither may be stored in a slot that was freed
    // meanwhile.
    EXPECT_NE(Slot().PortDemonStatus(0), 2);
    EXPECT_NE(Slot().PortDemonStatus(1), 2);
    EXPECT_NE(Slot().ActivePorts(), 3);
}

// PortReported goes out only while something listens: an observer that
// comes or goes between receives gets exactly the reports of its time.
TEST_F(CFrameHandlingTest, PortStatusIsToldToObserversWhileTheyListen)
{
    OpenPortWindow();
    std::vector<int> told;
    Deliver(StatusFrame(1));
    const QMetaObject::Connection connection = QObject::connect(
        &m_link.Source().Notifier(), &CDeviceSourceNotifier::PortReported,
        [&](DeviceKey key, const PortReport& report) {
            // Packs slot and port into one number. Slot 0 gives the bare port, while a report for
            // slot 1 and port 2 would give 102.
            told.push_back(LocalSlotOf(key, kSlotCount) * 100 + report.nPort);
        });
    Deliver(Join({StatusFrame(2), StatusFrame(3)}));
    QObject::disconnect(connection);
    Deliver(StatusFrame(4));
    EXPECT_EQ(told, (std::vector<int>{2, 3}));
    // The window gets all four statuses, whether or not an observer listens.
    EXPECT_EQ(m_log.Take(), (Calls{StatusCall(1), StatusCall(2), StatusCall(3), StatusCall(4)}));
}

TEST_F(CFrameHandlingTest, PortStatusAPortWindowDoesNotShowIsNotKept)
{
    OpenPortWindow();
    CSlotStateSeed::FillPortStatus(Slot(), 1);
    // The window now shows four ports. It is still called for port 5, but the slot's entry for
    // that port keeps the 1 filled in above.
    m_port.m_nShownPorts = 4;
    Deliver(Join({StatusFrame(4), StatusFrame(5)}));
    EXPECT_EQ(m_log.Take(), (Calls{StatusCall(4), StatusCall(5)}));
    EXPECT_EQ(Slot().PortDemonStatus(3), 2);
    EXPECT_EQ(Slot().PortDemonStatus(4), 1);
}

TEST_F(CFrameHandlingTest, PortStatusWithoutAPortWindowChangesNothing)
{
    const CDeviceSocket& slot = Slot();
    // The slot's own values are noted first, so the test does not depend on what a new slot starts
    // with.
    std::uint8_t before[kMaxPorts];
    for (int k = 0; k < kMaxPorts; ++k)
        before[k] = slot.PortDemonStatus(k);
    Deliver(Join({StatusFrame(1), StatusFrame(2)}));
    EXPECT_TRUE(m_log.Take().empty());
    for (int k = 0; k < kMaxPorts; ++k)
        EXPECT_EQ(slot.PortDemonStatus(k), before[k]) << k;
}

TEST_F(CFrameHandlingTest, ActivePortsPostOnlyWhenTheValueChanges)
{
    m_link.AttachOverview(0, &m_overviewDoc, &m_overview);
    // Only the first payload byte counts, so this frame sets 5 and the nines are ignored.
    Bytes longer = BuildFrame(FRAME_ACTIVE_PORTS, std::vector<std::uint8_t>{5, 9, 9, 9, 9}.data(), 5);
    struct Step {
        Bytes frame;
        int nActive;
        Calls calls;
    };
    // The steps build on each other: the second 3 is silent because the first has set it, and the
    // empty frame at the end leaves the 5 of the step before.
    const Step steps[] = {
        {BuildActivePortsFrame(3), 3, {"overview.ActivePortsChanged(6,0)"}},
        {BuildActivePortsFrame(3), 3, {}},
        {BuildActivePortsFrame(-1), -1, {"overview.ActivePortsChanged(6,0)"}},
        {longer, 5, {"overview.ActivePortsChanged(6,0)"}},
        {BuildFrame(FRAME_ACTIVE_PORTS, nullptr, 0), 5, {}},
    };
    for (const Step& step : steps) {
        Deliver(step.frame);
        EXPECT_EQ(Slot().ActivePorts(), step.nActive);
        EXPECT_EQ(m_log.Take(), step.calls) << step.nActive;
    }
    // Without an overview the value is still noted, but nothing is posted.
    m_link.DetachOverview(&m_overviewDoc, nullptr);
    Deliver(BuildActivePortsFrame(8));
    EXPECT_EQ(Slot().ActivePorts(), 8);
    EXPECT_TRUE(m_log.Take().empty());
}

TEST_F(CFrameHandlingTest, ScopeDataReachesTheScopeViewWithItsDataLength)
{
    // Holds the frame's start and end letters, a zero and 0xFF, all of which must come through as
    // plain data.
    const std::uint8_t data[10] = {'S', 'E', 0, 1, 2, 3, 4, 5, 6, 0xFF};
    const Bytes frame = BuildScopeDataFrame({1, 6, 10, 0xABCDEF01u}, data, 10);
    Deliver(frame); // no scope window: no effect
    m_link.AttachScopeWindow(0, &m_scopeDoc, &m_scope);
    // One byte less than the scope head, so there is no whole record to hand on and the view is
    // not called for it.
    const Bytes headless = BuildFrame(FRAME_SCOPE_DATA, data, kScopeHeadSize - 1);
    Deliver(Join({headless, frame}));
    EXPECT_EQ(m_log.Take(), (Calls{"scope.AppendRecord(1,10)"}));
    ASSERT_EQ(m_scope.m_records.size(), 1u);
    EXPECT_EQ(m_scope.m_records[0].timeStamp, 0xABCDEF01u);
    // The length is given because the data has a zero in it, at which a plain C string would end.
    EXPECT_EQ(m_scope.m_records[0].data, QByteArray(reinterpret_cast<const char*>(data), 10));
}

TEST_F(CFrameHandlingTest, FramesOfTypes0And5AreConsumedWithoutEffect)
{
    OpenPortWindow();
    m_link.AttachOverview(0, &m_overviewDoc, &m_overview);
    m_link.AttachScopeWindow(0, &m_scopeDoc, &m_scope);
    const Bytes payload = MakeDeviceInfoFrame(4, "Dev", "G", 1);
    // A device info payload, without its four head bytes and end byte, travels as type 0; read as
    // device info it would set the MAC tail to 4. The status behind both frames shows that they
    // were skipped by their exact length.
    Deliver(
        Join({BuildFrame(0, payload.data() + 4, int(payload.size()) - 5), BuildFrame(5, nullptr, 0), StatusFrame(2)}));
    EXPECT_EQ(m_log.Take(), (Calls{StatusCall(2)}));
    EXPECT_EQ(Slot().Info().mac[5], 0);
    EXPECT_EQ(Slot().ActivePorts(), 0);
}

TEST_F(CFrameHandlingTest, MalformedDataIsDroppedAndTheConnectionStays)
{
    OpenPortWindow();
    Bytes wrongEnd = StatusFrame(1);
    wrongEnd.back() = 'X';
    Bytes tooShort = StatusFrame(1);
    // A length of 3 is less than the five bytes that head and end alone take up.
    WriteBE16(tooShort.data() + 2, 3);
    // A good status follows the bad bytes in the same send and is lost with them: the rest of the
    // read is dropped, not searched for the next frame.
    for (const Bytes& bad :
         {Join({Bytes{0x00}, StatusFrame(1)}), Join({wrongEnd, StatusFrame(1)}), Join({tooShort, StatusFrame(1)})}) {
        Deliver(bad);
        EXPECT_TRUE(m_log.Take().empty());
        // Nothing of the bad data may be carried over, or it would be put in front of the next
        // frame and spoil that too.
        EXPECT_EQ(Slot().ReceiveKept().m_wCarryLen, 0);
        Deliver(StatusFrame(3));
        EXPECT_EQ(m_log.Take(), (Calls{StatusCall(3)}));
    }
    EXPECT_TRUE(m_peer.IsConnected());
    EXPECT_EQ(Slot().IsConnected(), 1);
}

TEST_F(CFrameHandlingTest, AFrameSplitOverReceivesIsHandledOnceComplete)
{
    OpenPortWindow();
    const Bytes frame = StatusFrame(5);
    // The first cut comes before the length field, the second after 20 of the 27 bytes, when the
    // length is known but the payload is not complete.
    Deliver(Bytes(frame.begin(), frame.begin() + 2));
    Deliver(Bytes(frame.begin() + 2, frame.begin() + 20));
    EXPECT_TRUE(m_log.Take().empty());
    // The last seven bytes share a receive with a whole frame, so handling must go on after the
    // joined one.
    Deliver(Join({Bytes(frame.begin() + 20, frame.end()), StatusFrame(6)}));
    EXPECT_EQ(m_log.Take(), (Calls{StatusCall(5), StatusCall(6)}));
}

TEST_F(CFrameHandlingTest, CarryOverflowBeepsStopsTheDeviceAndShowsTheHexDump)
{
    Bytes data = BuildScopeDataFrame({0, 1, 3000, 0}, Bytes(3000, 0xA5).data(), 3000);
    // Cuts the frame one byte past what the carry buffer holds, so the link has an unfinished
    // frame that it cannot keep.
    data.resize(kCarrySize + 1);
    Deliver(data);
    EXPECT_EQ(m_prompter.Beeps(), (QList<std::pair<int, int>>{{2500, 10}}));
    ASSERT_TRUE(m_peer.WaitForBytes(4));
    EXPECT_EQ(m_peer.TakeReceived(), QByteArray("\x53\x05\xFF\x45", 4));
    // The head in hex: 0B C5 is the frame length, 3013 = 4 + 8 + 3000 + 1, and 0B B8 is the data
    // length, 3000. The fill bytes start at offset 12, behind both heads.
    QString dump = QStringLiteral("53 04 0B C5 00 01 0B B8 00 00 00 00 ");
    for (int k = 12; k < kCarrySize + 1; ++k)
        dump += QStringLiteral("A5 ");
    EXPECT_EQ(m_prompter.TakeNotices(), QStringList{dump});
    EXPECT_EQ(Slot().ReceiveKept().m_wCarryLen, 0);
    EXPECT_TRUE(m_peer.IsConnected());
}

TEST_F(CFrameHandlingTest, FiftyThousandBytesAtOnceAreAllHandled)
{
    OpenPortWindow();
    Bytes stream;
    Calls expected;
    // Stops at 1852 frames of 27 bytes, 50004 in all. With k as the byte count no two calls are
    // alike, so a lost, repeated or swapped frame shows.
    for (std::uint32_t k = 0; stream.size() < 50000; ++k) {
        const Bytes frame = StatusFrame(int(k % 48) + 1, k);
        stream.insert(stream.end(), frame.begin(), frame.end());
        expected.push_back(StatusCall(int(k % 48) + 1, k));
    }
    m_peer.Send(stream);
    // Deliver would stop at the first receive, but this much data may take several, so the wait is
    // for the number of calls. Using >= lets surplus calls end the wait and fail the comparison
    // below.
    ASSERT_TRUE(WaitUntil([&] { return m_log.Calls().size() >= expected.size(); }, 10000));
    EXPECT_EQ(m_log.Take(), expected);
}

} // namespace
