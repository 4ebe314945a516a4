// SPDX-License-Identifier: GPL-3.0-or-later
#include "devlink/device_frames.h"
#include "devlink/wire.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Pins the frame layouts to literal sizes, offsets and byte values, so a changed constant shows up
// here even if encoder and decoder still agree with each other. Commands are turned into lists of
// int, cut to their used length, which a failed comparison prints as numbers. Device frames are
// built and then read at fixed offsets, and the decoders are tried at the edge of their shortest
// input.
std::vector<int> Frame(const CommandFrame& f)
{
    return std::vector<int>(f.bytes.begin(), f.bytes.begin() + f.length);
}

TEST(CommandFrame, GreetingCarriesTheClockAfterTheEndByte)
{
    // The end byte 0x45 stays in fourth place, and the clock follows it with its highest byte
    // first.
    EXPECT_EQ(Frame(BuildCommandFrame(CMD_GREETING, 0, 0x01020304u)),
              (std::vector<int>{0x53, 0x01, 0x00, 0x45, 0x01, 0x02, 0x03, 0x04}));
}

TEST(CommandFrame, OtherCommandsAreFourBytesWithTheLowByteOfTheArgument)
{
    struct Case {
        std::uint8_t command;
        int argument;
        std::vector<int> bytes;
    };
    // Arguments outside one byte are cut down: 0x1FF and -1 both become 0xFF. The clock value
    // passed below must leave no trace in these commands.
    const Case cases[] = {
        {CMD_POLL, 0, {0x53, 0x02, 0x00, 0x45}},         {CMD_MONITOR_START, 0xFF, {0x53, 0x03, 0xFF, 0x45}},
        {CMD_SCOPE_START, 3, {0x53, 0x04, 0x03, 0x45}},  {CMD_STOP, 0x1FF, {0x53, 0x05, 0xFF, 0x45}},
        {CMD_RESET_COUNT, -1, {0x53, 0x06, 0xFF, 0x45}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Frame(BuildCommandFrame(c.command, c.argument, 12345)), c.bytes) << int(c.command);
}

TEST(DeviceFrames, FourPortDeviceInfoHasItsRecordsAtOffset120)
{
    DeviceInfo info{};
    info.portCount = 4;
    info.startingTime = 0x11223344;
    PortConfig ports[4]{};
    ports[0].speed = 115200;
    ports[0].remotePort = 0x1F90;
    const Bytes frame = BuildDeviceInfoFrame(info, ports, 4);
    // 4 head + 116 device info + 4 * 32 port records + 1 end byte = 249, so the end byte has index
    // 248.
    ASSERT_EQ(frame.size(), 249u);
    EXPECT_EQ(frame[248], 0x45);
    EXPECT_EQ(ReadBE16(frame.data() + 2), 249);
    EXPECT_EQ(ReadBE32(frame.data() + 4 + 108), 0x11223344u);
    // The first port record begins at 4 + 116 = 120; within it the remote port is at 22 and the
    // speed at 24.
    EXPECT_EQ(ReadBE32(frame.data() + 120 + 24), 115200u);
    EXPECT_EQ(ReadBE16(frame.data() + 120 + 22), 0x1F90);
}

TEST(DeviceFrames, ScopeFrameOfTenBytesIsTwentyThreeLong)
{
    const std::uint8_t data[10] = {};
    const Bytes frame = BuildScopeDataFrame({1, 6, 10, 1000}, data, 10);
    // 4 head + 8 record head + 10 data + 1 end byte = 23. The data length sits at offset 6, behind
    // the direction and speed code bytes.
    ASSERT_EQ(frame.size(), 23u);
    EXPECT_EQ(ReadBE16(frame.data() + 6), 10);
}

TEST(Decoding, RefusesRecordsShorterThanTheirLayout)
{
    const std::uint8_t bytes[kDeviceInfoSize] = {};
    DeviceInfo info;
    PortConfig config;
    PortStatus status;
    ScopeRecordHead head;
    // Each decoder gets exactly one byte too few. The last check gives the full size, so the limit
    // itself is shown to be accepted.
    EXPECT_FALSE(DecodeDeviceInfo(bytes, kDeviceInfoSize - 1, info));
    EXPECT_FALSE(DecodePortConfig(bytes, kPortConfigSize - 1, config));
    EXPECT_FALSE(DecodePortStatus(bytes, kPortStatusMinSize - 1, status));
    EXPECT_FALSE(DecodeScopeHead(bytes, kScopeHeadSize - 1, head));
    EXPECT_TRUE(DecodeDeviceInfo(bytes, kDeviceInfoSize, info));
}

TEST(Decoding, PortStatusNumbersAreBigEndian)
{
    // The bytes within a number differ, so a swapped order would be noticed, and the values with
    // the top bit set would expose a signed reading.
    PortStatus in{5, 2, 0xA1B2C3D4u, 7, 0x0102, 3, 0xFFFF};
    const Bytes frame = BuildPortStatusFrame(in);
    ASSERT_EQ(frame.size(), 27u);
    PortStatus out;
    // The payload starts after the 4-byte head and is 27 - 5 = 22 bytes long, without the end
    // byte.
    ASSERT_TRUE(DecodePortStatus(frame.data() + 4, frame.size() - 5, out));
    EXPECT_EQ(out.port, 5);
    EXPECT_EQ(out.demonStatus, 2);
    EXPECT_EQ(out.txBytes, 0xA1B2C3D4u);
    EXPECT_EQ(out.rxParity, 0x0102);
    EXPECT_EQ(out.rxOverrun, 0xFFFF);
}

} // namespace
