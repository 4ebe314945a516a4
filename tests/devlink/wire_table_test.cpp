// SPDX-License-Identifier: GPL-3.0-or-later
// The console's decoders and encoders against frames written out by hand:
// each table frame is cut from a stream, decoded to the values it stands
// for, and built again to the same bytes.

#include "devlink/device_frames.h"
#include "devlink/receive_path.h"
#include "devlink/wire.h"
#include "support/wire_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using wire_table::Bytes;

// Checks the wire code in both directions against rows that pair a frame's bytes with the values
// it stands for. A decoder is handed only the payload, which starts after kFrameHeadSize and is
// kMinFrameLength shorter than the frame, so the head and the end byte stay outside. The result is
// compared field by field, and the encoder must then turn the row's values back into the same
// bytes. Because both sides are held to the written bytes, a decoder and an encoder that share a
// mistake cannot cover for each other. Fixed-size arrays are compared at full width, so bytes
// behind a terminating zero count too.
std::string Field(const void* p, std::size_t n)
{
    return std::string(static_cast<const char*>(p), n);
}

// Comparing by field instead of the whole struct lets a failure name the field, and EXPECT lets
// the remaining ones still be reported. The reserved bytes are included because they must survive
// decoding as well.
void ExpectSameInfo(const DeviceInfo& got, const DeviceInfo& want)
{
    EXPECT_EQ(Field(got.mac, sizeof got.mac), Field(want.mac, sizeof want.mac));
    EXPECT_EQ(Field(got.name, sizeof got.name), Field(want.name, sizeof want.name));
    EXPECT_EQ(Field(got.group, sizeof got.group), Field(want.group, sizeof want.group));
    EXPECT_EQ(Field(got.location, sizeof got.location), Field(want.location, sizeof want.location));
    EXPECT_EQ(Field(got.ip, sizeof got.ip), Field(want.ip, sizeof want.ip));
    EXPECT_EQ(got.portCount, want.portCount);
    EXPECT_EQ(got.reserved1, want.reserved1);
    EXPECT_EQ(got.startingTime, want.startingTime);
    EXPECT_EQ(Field(got.reserved2, sizeof got.reserved2), Field(want.reserved2, sizeof want.reserved2));
}

void ExpectSameConfig(const PortConfig& got, const PortConfig& want)
{
    EXPECT_EQ(Field(got.name, sizeof got.name), Field(want.name, sizeof want.name));
    EXPECT_EQ(got.interfaceType, want.interfaceType);
    EXPECT_EQ(got.protocol, want.protocol);
    EXPECT_EQ(Field(got.remoteIp, sizeof got.remoteIp), Field(want.remoteIp, sizeof want.remoteIp));
    EXPECT_EQ(got.remotePort, want.remotePort);
    EXPECT_EQ(got.speed, want.speed);
    EXPECT_EQ(got.lineFormat, want.lineFormat);
    EXPECT_EQ(Field(got.reserved, sizeof got.reserved), Field(want.reserved, sizeof want.reserved));
}

// The frames the receive path cuts from a stream.
class CFrameList final : public IFrameConsumer {
public:
    // Holds copies in the order of cutting, so the list can be compared directly with the table
    // after the feed has returned.
    std::vector<Bytes> m_frames;
    void OnFrame(const std::uint8_t* frame, int length) override { m_frames.emplace_back(frame, frame + length); }
    // An overflow is entered as an empty frame. No table frame is empty, so it makes the
    // comparison fail without a separate flag.
    void OnCarryOverflow(const std::uint8_t*, int) override { m_frames.push_back({}); }
};

TEST(WireTable, EveryDeviceFrameIsCutWholeFromAStream)
{
    const std::vector<Bytes> table = {wire_table::TwoPortDevice().frame,     wire_table::ActivePortsFrame(),
                                      wire_table::PortStatusRows()[0].frame, wire_table::PortStatusRows()[1].frame,
                                      wire_table::ScopeRows()[0].frame,      wire_table::ScopeRows()[1].frame};
    Bytes stream;
    for (const Bytes& frame : table)
        stream.insert(stream.end(), frame.begin(), frame.end());
    ReceiveState state;
    CFrameList cut;
    // All six frames arrive in a single call, so the receive path has to find each boundary itself
    // from the frames' own bytes.
    FeedReceivedBytes(state, stream.data(), stream.size(), cut);
    EXPECT_EQ(cut.m_frames, table);
    // A carry of 0 shows that the last frame was completed and no byte is left waiting for more
    // input.
    EXPECT_EQ(state.m_wCarryLen, 0);
}

TEST(WireTable, DeviceInfoWithPortSettings)
{
    const wire_table::DeviceInfoRow row = wire_table::TwoPortDevice();
    // 4 bytes of head, 116 of device info, two port records of 32 and the end byte make 185.
    ASSERT_EQ(row.frame.size(), 185u);
    const std::uint8_t* payload = row.frame.data() + kFrameHeadSize;
    const std::size_t nPayload = row.frame.size() - kMinFrameLength;

    DeviceInfo info;
    ASSERT_TRUE(DecodeDeviceInfo(payload, nPayload, info));
    ExpectSameInfo(info, row.info);
    for (std::size_t k = 0; k < row.ports.size(); ++k) {
        SCOPED_TRACE(k);
        PortConfig config;
        // Record k starts k * 32 bytes after the device info: the second one, k = 1, lies at
        // payload offset 116 + 32 = 148, which is frame offset 152.
        ASSERT_TRUE(DecodePortConfig(payload + kDeviceInfoSize + k * kPortConfigSize, kPortConfigSize, config));
        ExpectSameConfig(config, row.ports[k]);
    }
    EXPECT_EQ(BuildDeviceInfoFrame(row.info, row.ports.data(), int(row.ports.size())), row.frame);
}

TEST(WireTable, ActivePorts)
{
    EXPECT_EQ(BuildActivePortsFrame(3), wire_table::ActivePortsFrame());
}

TEST(WireTable, PortStatus)
{
    for (const wire_table::PortStatusRow& row : wire_table::PortStatusRows()) {
        SCOPED_TRACE(row.name);
        PortStatus status;
        ASSERT_TRUE(DecodePortStatus(row.frame.data() + kFrameHeadSize, row.frame.size() - kMinFrameLength, status));
        EXPECT_EQ(status.port, row.status.port);
        EXPECT_EQ(status.demonStatus, row.status.demonStatus);
        EXPECT_EQ(status.txBytes, row.status.txBytes);
        EXPECT_EQ(status.rxBytes, row.status.rxBytes);
        EXPECT_EQ(status.rxParity, row.status.rxParity);
        EXPECT_EQ(status.rxFraming, row.status.rxFraming);
        EXPECT_EQ(status.rxOverrun, row.status.rxOverrun);
        // Rows without this flag are only decoded; the encoder is not expected to reproduce their
        // bytes.
        if (row.bEncoderForm) {
            EXPECT_EQ(BuildPortStatusFrame(row.status), row.frame);
        }
    }
}

TEST(WireTable, ScopeRecords)
{
    for (const wire_table::ScopeRow& row : wire_table::ScopeRows()) {
        SCOPED_TRACE(row.name);
        ScopeRecordHead head;
        ASSERT_TRUE(DecodeScopeHead(row.frame.data() + kFrameHeadSize, row.frame.size() - kMinFrameLength, head));
        EXPECT_EQ(head.direction, row.head.direction);
        EXPECT_EQ(head.speedCode, row.head.speedCode);
        EXPECT_EQ(head.dataLength, row.head.dataLength);
        EXPECT_EQ(head.timeStamp, row.head.timeStamp);
        // The data length is worked out here from the frame size alone, as a check independent of
        // the dataLength field in the head. With an overhead of 13, a 23-byte frame carries 10
        // bytes.
        EXPECT_EQ(int(row.frame.size()) - kScopeFrameOverhead, int(row.data.size()));
        EXPECT_EQ(BuildScopeDataFrame(row.head, row.data.data(), int(row.data.size())), row.frame);
    }
}

TEST(WireTable, EveryCommand)
{
    for (const wire_table::CommandRow& row : wire_table::CommandRows()) {
        SCOPED_TRACE(int(row.command));
        const CommandFrame frame = BuildCommandFrame(row.command, row.argument, row.clock);
        // Only the first length bytes of the buffer belong to the command, so the comparison
        // covers the frame's length as well as its content.
        EXPECT_EQ(Bytes(frame.bytes.begin(), frame.bytes.begin() + frame.length), row.bytes);
    }
}

} // namespace
