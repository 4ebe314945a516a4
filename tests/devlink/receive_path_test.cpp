// SPDX-License-Identifier: GPL-3.0-or-later
// Cutting a byte stream into frames across receives: joins, splits, drops
// and the carry limit, observed through a consumer that records every call.

#include "devlink/device_frames.h"
#include "devlink/receive_path.h"
#include "devlink/wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Builds device frames, passes them in chosen pieces to CutReceivedData and compares what reaches
// the recording consumer with the frames that went in. The consumer copies each frame and each
// overflow, so the results stay valid when the receive buffer is used again. An unfinished tail
// lives in the ReceiveState between receives, which is why the tests check its carry length along
// with the frames. Tests that loop over cases share one state and consumer, so they clear the
// recorded frames and rely on the carry being empty at the end of each round.
class CRecordingConsumer final : public IFrameConsumer {
public:
    std::vector<Bytes> m_frames;
    std::vector<Bytes> m_overflows;

    void OnFrame(const std::uint8_t* frame, int length) override { m_frames.emplace_back(frame, frame + length); }
    void OnCarryOverflow(const std::uint8_t* data, int n) override { m_overflows.emplace_back(data, data + n); }
};

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The range is half open: Slice(f, 0, cut) and Slice(f, cut, f.size()) split f without gap or
// overlap. Nothing is clamped, so from <= to <= size must hold.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to)
{
    return Bytes(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(to));
}

// Payload bytes that contain the start and end bytes, so nothing may be
// recognised from the content.
Bytes Pattern(int n, int seed)
{
    Bytes bytes(static_cast<std::size_t>(n));
    // Indexes 0, 1, 2 give start byte, end byte and k + seed, then the cycle repeats. With seed 1,
    // index 2 holds 3 and index 5 holds 6; larger sums wrap to a byte.
    for (int k = 0; k < n; ++k)
        bytes[std::size_t(k)] = std::uint8_t(k % 3 == 0 ? kFrameStart : k % 3 == 1 ? kFrameEnd : k + seed);
    return bytes;
}

Bytes DeviceInfoFrame(int nPorts)
{
    DeviceInfo info{};
    info.mac[5] = 7;
    std::strcpy(info.name, "Dev");
    info.portCount = std::uint8_t(nPorts);
    info.startingTime = 0x5E0BE100;
    std::vector<PortConfig> ports(static_cast<std::size_t>(nPorts));
    for (int k = 0; k < nPorts; ++k) {
        ports[std::size_t(k)] = {};
        // Each port gets its own speed (9600, 9601, ...), so port records that were swapped or
        // repeated while joining pieces would show in the comparison.
        ports[std::size_t(k)].speed = std::uint32_t(9600 + k);
    }
    return BuildDeviceInfoFrame(info, ports.data(), nPorts);
}

// Only the port varies, so a second call with the same port gives an equal frame. The tests use
// this to rebuild the expected value instead of keeping it.
Bytes StatusFrame(int port)
{
    return BuildPortStatusFrame({std::int8_t(port), 2, 0x53454545u, 0x45535353u, 0x5345, 1, 2});
}

Bytes ScopeFrame(int nData, int seed)
{
    const Bytes data = Pattern(nData, seed);
    // The seed goes into the 1000 + seed field as well as the payload, so frames of equal length
    // stay distinct even when the payload bytes wrap around.
    return BuildScopeDataFrame({1, 6, std::uint16_t(nData), 1000u + std::uint32_t(seed)}, data.data(), nData);
}

// A mixed stream: identity, active ports, status, scope data and a frame of
// type 0, whose partial frames are held like those of the known types.
std::vector<Bytes> MixedFrames()
{
    const Bytes payload = Pattern(9, 1);
    // The sizes are mixed on purpose: the 48-port identity is 1657 bytes long, larger than any
    // piece the stream test uses, while the others are short enough to share a receive.
    return {DeviceInfoFrame(4), BuildActivePortsFrame(3),         StatusFrame(1),
            ScopeFrame(10, 2),  BuildFrame(0, payload.data(), 9), StatusFrame(48),
            DeviceInfoFrame(48)};
}

// Holds one connection's receive side. GoogleTest creates a new object for each test, so neither a
// kept tail nor recorded frames pass from one test to the next.
class CReceivePathTest : public ::testing::Test {
protected:
    // One receive of exactly these bytes.
    void Receive(const Bytes& bytes)
    {
        // Bytes beyond one receive would overrun the read area. A failed fatal check returns from
        // this helper only; the calling test goes on.
        ASSERT_LE(bytes.size(), std::size_t(kReceiveSize));
        // Just the new bytes are written and counted here; a tail kept earlier comes in through
        // m_state.
        std::memcpy(m_pBuffer->ReadArea(), bytes.data(), bytes.size());
        CutReceivedData(m_state, *m_pBuffer, int(bytes.size()), m_consumer);
    }
    // The bytes as consecutive receives of `piece` bytes (the last may be shorter).
    void ReceiveInPieces(const Bytes& bytes, std::size_t piece)
    {
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            Receive(Slice(bytes, at, std::min(bytes.size(), at + piece)));
    }
    Bytes Kept() const { return Bytes(m_state.m_carry, m_state.m_carry + m_state.m_wCarryLen); }

    ReceiveState m_state;
    std::unique_ptr<ReceiveBuffer> m_pBuffer = std::make_unique<ReceiveBuffer>();
    CRecordingConsumer m_consumer;
};

TEST_F(CReceivePathTest, TwoFramesInOneReceiveAreHandledInOrder)
{
    const Bytes first = StatusFrame(2);
    const Bytes second = BuildActivePortsFrame(5);
    Receive(Join({first, second}));
    EXPECT_EQ(m_consumer.m_frames, (std::vector<Bytes>{first, second}));
    EXPECT_EQ(m_state.m_wCarryLen, 0);
}

TEST_F(CReceivePathTest, AFrameSplitAtAnyPositionIsJoinedAndTheFollowingFrameHandled)
{
    // The trailer shares a receive with the end of the split frame, which shows that cutting goes
    // on behind a joined frame.
    const Bytes trailer = BuildActivePortsFrame(1);
    for (const Bytes& frame : {BuildFrame(2, nullptr, 0), StatusFrame(3), DeviceInfoFrame(4)}) {
        // The cut runs from 1 to size - 1, so neither receive lacks a part of the frame.
        for (std::size_t cut = 1; cut < frame.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "length " << frame.size() << " cut " << cut);
            m_consumer.m_frames.clear();
            Receive(Slice(frame, 0, cut));
            EXPECT_TRUE(m_consumer.m_frames.empty());
            EXPECT_EQ(Kept(), Slice(frame, 0, cut));
            Receive(Join({Slice(frame, cut, frame.size()), trailer}));
            EXPECT_EQ(m_consumer.m_frames, (std::vector<Bytes>{frame, trailer}));
            EXPECT_EQ(m_state.m_wCarryLen, 0);
        }
    }
}

TEST_F(CReceivePathTest, AStreamInSmallPiecesYieldsEveryFrameOnce)
{
    const std::vector<Bytes> frames = MixedFrames();
    Bytes stream;
    for (const Bytes& frame : frames)
        stream.insert(stream.end(), frame.begin(), frame.end());
    // Pieces of 1 make every frame pass through the carry, head included. Pieces of 1000 put
    // several frames into one receive and still split the longest.
    for (std::size_t piece : {1u, 3u, 5u, 100u, 1000u}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        m_consumer.m_frames.clear();
        ReceiveInPieces(stream, piece);
        EXPECT_EQ(m_consumer.m_frames, frames);
        EXPECT_EQ(m_state.m_wCarryLen, 0);
    }
}

TEST_F(CReceivePathTest, AHeadSplitAfterOneToThreeBytesIsCompletedByTheNextReceive)
{
    const Bytes frame = ScopeFrame(10, 3);
    // The length sits in bytes 2 and 3 of a frame, so with one to three bytes present it cannot be
    // read yet and the tail must be kept undecided.
    for (std::size_t cut : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "cut " << cut);
        m_consumer.m_frames.clear();
        // The complete frame in front makes the tail start in the middle of the received data
        // instead of at its beginning.
        Receive(Join({StatusFrame(1), Slice(frame, 0, cut)}));
        EXPECT_EQ(m_state.m_wCarryLen, cut);
        Receive(Slice(frame, cut, frame.size()));
        EXPECT_EQ(m_consumer.m_frames, (std::vector<Bytes>{StatusFrame(1), frame}));
        EXPECT_EQ(m_state.m_wCarryLen, 0);
    }
}

TEST_F(CReceivePathTest, AFrameLargerThanOneReceiveAccumulatesAcrossReads)
{
    const Bytes info = DeviceInfoFrame(48);
    ASSERT_EQ(info.size(), 1657u);
    // 1657 bytes in steps of 200 need nine receives: eight bring 1600, and the ninth brings the
    // last 57 together with the start of the status frame.
    ReceiveInPieces(Join({info, StatusFrame(9)}), 200);
    EXPECT_EQ(m_consumer.m_frames, (std::vector<Bytes>{info, StatusFrame(9)}));
}

TEST_F(CReceivePathTest, AKeptPartialFrameIsDroppedUnlessItsTypeIsZeroToFour)
{
    struct Case {
        std::int8_t type;
        bool bHeld;
    };
    // 0 and 4 are the ends of the held range, -1 and 5 their neighbours outside it. The type is
    // signed, so -1 has to fail the lower bound.
    const Case cases[] = {{0, true}, {1, true}, {4, true}, {5, false}, {7, false}, {-1, false}, {127, false}};
    const Bytes payload = Pattern(20, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type));
        m_consumer.m_frames.clear();
        const Bytes frame = BuildFrame(c.type, payload.data(), int(payload.size()));
        Receive(Slice(frame, 0, 10));
        EXPECT_EQ(m_state.m_wCarryLen, c.bHeld ? 10 : 0);
        // A dropped tail leaves the rest without a start byte: it goes too.
        Receive(Join({Slice(frame, 10, frame.size()), StatusFrame(4)}));
        const std::vector<Bytes> expected = c.bHeld ? std::vector<Bytes>{frame, StatusFrame(4)} : std::vector<Bytes>{};
        EXPECT_EQ(m_consumer.m_frames, expected);
        EXPECT_EQ(m_state.m_wCarryLen, 0);
    }
}

TEST_F(CReceivePathTest, FramesOfUnknownTypesAreCutAsWholeFrames)
{
    const Bytes payload = Pattern(7, 5);
    // Types 5 and -3 would be dropped as partial frames; arriving whole, they reach the consumer
    // like the others.
    const std::vector<Bytes> frames = {BuildFrame(0, payload.data(), 7), BuildFrame(5, nullptr, 0),
                                       BuildFrame(-3, payload.data(), 7), StatusFrame(6)};
    Receive(Join({frames[0], frames[1], frames[2], frames[3]}));
    EXPECT_EQ(m_consumer.m_frames, frames);
}

TEST_F(CReceivePathTest, MalformedDataIsDroppedToTheEndOfItsReceiveAndNothingKept)
{
    Bytes wrongEnd = StatusFrame(1);
    // Only the final byte changes, so the length still points at it and the end byte check alone
    // can refuse the frame.
    wrongEnd.back() = 0x46;
    Bytes shortLength = StatusFrame(1);
    // Overwrites the big-endian length at offset 2 with 4, just below the smallest accepted value
    // of five.
    WriteBE16(shortLength.data() + 2, 4);
    Bytes zeroLength = StatusFrame(1);
    WriteBE16(zeroLength.data() + 2, 0);
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<Bytes> handled;
    };
    // The valid StatusFrame(1) behind each fault is expected to be lost: no new start byte is
    // searched for within the same receive. Frames ahead of the fault, as in the second case, have
    // already been handled.
    const Case cases[] = {
        {"bad start byte", Join({Bytes{0x54}, StatusFrame(1)}), {}},
        {"bad start byte after a frame", Join({StatusFrame(2), Bytes{0x00, 0x53}, StatusFrame(1)}), {StatusFrame(2)}},
        {"end byte present and wrong", Join({wrongEnd, StatusFrame(1)}), {}},
        {"length below five", Join({shortLength, StatusFrame(1)}), {}},
        {"length zero", Join({zeroLength, StatusFrame(1)}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_consumer.m_frames.clear();
        Receive(c.bytes);
        EXPECT_EQ(m_consumer.m_frames, c.handled);
        EXPECT_EQ(m_state.m_wCarryLen, 0);
        // The damage ends with its receive, so the next one is cut normally. back() is compared
        // because the second case has already recorded a frame.
        Receive(StatusFrame(3));
        ASSERT_FALSE(m_consumer.m_frames.empty());
        EXPECT_EQ(m_consumer.m_frames.back(), StatusFrame(3));
    }
}

TEST_F(CReceivePathTest, AKeptFrameWhoseEndByteIsWrongDropsTheJoinedData)
{
    Bytes frame = ScopeFrame(30, 6);
    frame.back() = 0x00;
    // The 12 kept bytes look valid; the wrong end byte only arrives with the second receive. The
    // status frame joined behind it is dropped too.
    Receive(Slice(frame, 0, 12));
    Receive(Join({Slice(frame, 12, frame.size()), StatusFrame(1)}));
    EXPECT_TRUE(m_consumer.m_frames.empty());
    EXPECT_EQ(m_state.m_wCarryLen, 0);
    Receive(StatusFrame(2));
    EXPECT_EQ(m_consumer.m_frames, (std::vector<Bytes>{StatusFrame(2)}));
}

TEST_F(CReceivePathTest, TheCarryHoldsUpTo2560Bytes)
{
    const Bytes big = ScopeFrame(3000, 7);
    const Bytes lead = BuildActivePortsFrame(2);
    // The receive is longer than kCarrySize because of the lead frame, but only the unfinished
    // tail counts against the limit, and it fits exactly.
    Receive(Join({lead, Slice(big, 0, kCarrySize)}));
    EXPECT_EQ(m_state.m_wCarryLen, kCarrySize);
    EXPECT_TRUE(m_consumer.m_overflows.empty());
    // Joined, the frame exceeds kCarrySize and is still delivered: the limit applies to what must
    // be kept, not to a completed frame.
    Receive(Slice(big, kCarrySize, big.size()));
    EXPECT_EQ(m_consumer.m_frames, (std::vector<Bytes>{lead, big}));
}

TEST_F(CReceivePathTest, AnIncompleteFrameBeyond2560BytesOverflowsWithTheWholeData)
{
    const Bytes big = ScopeFrame(3000, 8);
    const Bytes lead = BuildActivePortsFrame(2);
    // One byte more than the carry can hold.
    const Bytes data = Join({lead, Slice(big, 0, kCarrySize + 1)});
    Receive(data);
    EXPECT_EQ(m_consumer.m_frames, (std::vector<Bytes>{lead}));
    // The overflow reports the whole receive, including the lead frame that was already delivered.
    EXPECT_EQ(m_consumer.m_overflows, (std::vector<Bytes>{data}));
    EXPECT_EQ(m_state.m_wCarryLen, 0);
}

TEST_F(CReceivePathTest, AnAccumulatedFrameThatOutgrowsTheCarryOverflowsWithTheJoinedData)
{
    const Bytes big = ScopeFrame(4000, 9);
    Receive(Slice(big, 0, 1000));
    Receive(Slice(big, 1000, 2000));
    EXPECT_EQ(m_state.m_wCarryLen, 2000);
    // 2000 kept bytes plus 1000 new ones make 3000, over 2560, and the frame is still incomplete.
    // The consumer gets all 3000 and the carry is emptied.
    Receive(Slice(big, 2000, 3000));
    EXPECT_EQ(m_consumer.m_overflows, (std::vector<Bytes>{Slice(big, 0, 3000)}));
    EXPECT_EQ(m_state.m_wCarryLen, 0);
    // With its head gone, the remainder must yield no frame. The status frame comes in a receive
    // of its own so that it is not dropped along with it.
    Receive(Slice(big, 3000, big.size()));
    Receive(StatusFrame(5));
    EXPECT_EQ(m_consumer.m_frames, (std::vector<Bytes>{StatusFrame(5)}));
}

TEST_F(CReceivePathTest, FeedingCutsAStreamIntoReceivesOf18000Bytes)
{
    std::vector<Bytes> frames;
    Bytes stream;
    // Goes on until the stream holds at least 3 * 18000 + 500 = 54500 bytes, so feeding it takes
    // more than three receives and frames get split where one receive ends.
    for (int k = 0; int(stream.size()) < 3 * kReceiveSize + 500; ++k) {
        frames.push_back(ScopeFrame(1000, k));
        stream.insert(stream.end(), frames.back().begin(), frames.back().end());
    }
    FeedReceivedBytes(m_state, stream.data(), stream.size(), m_consumer);
    EXPECT_EQ(m_consumer.m_frames, frames);
    EXPECT_EQ(m_state.m_wCarryLen, 0);
}

TEST_F(CReceivePathTest, ClearForgetsAKeptFrame)
{
    const Bytes frame = StatusFrame(1);
    Receive(Slice(frame, 0, 10));
    m_state.Clear();
    // Without the cleared head these bytes must not complete the old frame.
    Receive(Slice(frame, 10, frame.size()));
    Receive(StatusFrame(2));
    EXPECT_EQ(m_consumer.m_frames, (std::vector<Bytes>{StatusFrame(2)}));
}

} // namespace
