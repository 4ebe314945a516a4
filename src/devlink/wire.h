// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device protocol: frame and command constants, the records a device
// sends, their decoding from big-endian wire bytes, and the command frames
// the console sends. Every decoder checks the length it is given.

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t kFrameStart = 0x53; // 'S'
inline constexpr std::uint8_t kFrameEnd = 0x45;   // 'E'
inline constexpr int kFrameHeadSize = 4;
inline constexpr int kMinFrameLength = 5;

enum FrameType : std::int8_t {
    FRAME_DEVICE_INFO = 1,
    FRAME_ACTIVE_PORTS = 2,
    FRAME_PORT_STATUS = 3,
    FRAME_SCOPE_DATA = 4,
};

enum Command : std::uint8_t {
    CMD_GREETING = 1,
    CMD_POLL = 2,
    CMD_MONITOR_START = 3,
    CMD_SCOPE_START = 4,
    CMD_STOP = 5,
    CMD_RESET_COUNT = 6,
};
inline constexpr int kAllPorts = 0xFF;

inline constexpr int kMaxPorts = 48;
inline constexpr int kDeviceInfoSize = 116;
inline constexpr int kPortConfigSize = 32;
inline constexpr int kPortStatusMinSize = 22;
inline constexpr int kPortStatusMaxFrame = 32;
inline constexpr int kActivePortsFrame = 6;
inline constexpr int kScopeHeadSize = 8;
// Frame bytes around a ScopeRecord's data: frame head, record head, end byte.
inline constexpr int kScopeFrameOverhead = kFrameHeadSize + kScopeHeadSize + 1;
inline constexpr int kMaxFrameLength = 0xFFFF;

inline constexpr int kNameWidth = 32;
inline constexpr int kPortNameWidth = 16;
inline constexpr int kMacWidth = 6;
inline constexpr int kIpWidth = 4;

// Where each field starts: in a frame, a command frame, and each record
// (from the record's first byte). Every reader and writer uses these.
inline constexpr int kFrameTypeAt = 1;
inline constexpr int kFrameLengthAt = 2;

inline constexpr int kCommandAt = 1;
inline constexpr int kCommandArgumentAt = 2;
inline constexpr int kCommandEndAt = 3;
inline constexpr int kGreetingClockAt = 4;
inline constexpr int kCommandFrameLength = 4;
inline constexpr int kGreetingFrameLength = 8;

inline constexpr int kInfoMacAt = 0;
inline constexpr int kInfoNameAt = 6;
inline constexpr int kInfoGroupAt = 38;
inline constexpr int kInfoLocationAt = 70;
inline constexpr int kInfoIpAt = 102;
inline constexpr int kInfoPortCountAt = 106;
inline constexpr int kInfoReserved1At = 107;
inline constexpr int kInfoStartingTimeAt = 108;
inline constexpr int kInfoReserved2At = 112;

inline constexpr int kConfigNameAt = 0;
inline constexpr int kConfigInterfaceAt = 16;
inline constexpr int kConfigProtocolAt = 17;
inline constexpr int kConfigRemoteIpAt = 18;
inline constexpr int kConfigRemotePortAt = 22;
inline constexpr int kConfigSpeedAt = 24;
inline constexpr int kConfigLineFormatAt = 28;
inline constexpr int kConfigReservedAt = 29;

inline constexpr int kStatusPortAt = 0;
inline constexpr int kStatusDemonAt = 4;
inline constexpr int kStatusTxBytesAt = 8;
inline constexpr int kStatusRxBytesAt = 12;
inline constexpr int kStatusRxParityAt = 16;
inline constexpr int kStatusRxFramingAt = 18;
inline constexpr int kStatusRxOverrunAt = 20;

inline constexpr int kScopeDirectionAt = 0;
inline constexpr int kScopeSpeedCodeAt = 1;
inline constexpr int kScopeDataLengthAt = 2;
inline constexpr int kScopeTimeStampAt = 4;

// Identity block of a device, kept with Starting Time in host order.
struct DeviceInfo {
    std::uint8_t mac[kMacWidth];
    char name[kNameWidth];
    char group[kNameWidth];
    char location[kNameWidth];
    std::uint8_t ip[kIpWidth];
    std::uint8_t portCount;
    std::uint8_t reserved1;
    std::uint32_t startingTime;
    std::uint8_t reserved2[4];
};
static_assert(sizeof(DeviceInfo) == kDeviceInfoSize);

// Configuration of one serial port, numbers in host order.
struct PortConfig {
    char name[kPortNameWidth];
    std::uint8_t interfaceType;
    std::uint8_t protocol;
    std::uint8_t remoteIp[kIpWidth];
    std::uint16_t remotePort;
    std::uint32_t speed;
    std::uint8_t lineFormat;
    std::uint8_t reserved[3];
};

struct PortStatus {
    std::int8_t port; // 1-based
    std::uint8_t demonStatus;
    std::uint32_t txBytes;
    std::uint32_t rxBytes;
    std::uint16_t rxParity;
    std::uint16_t rxFraming;
    std::uint16_t rxOverrun;
};

struct ScopeRecordHead {
    std::uint8_t direction; // not 0: Tx
    std::uint8_t speedCode;
    std::uint16_t dataLength;
    std::uint32_t timeStamp;
};

// Inline: the receive path reads several per frame.
inline std::uint16_t ReadBE16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline std::uint32_t ReadBE32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

inline void WriteBE16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

inline void WriteBE32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// Decoders take the record's bytes and how many there are; false when too few.
bool DecodeDeviceInfo(const std::uint8_t* p, std::size_t n, DeviceInfo& out);
bool DecodePortConfig(const std::uint8_t* p, std::size_t n, PortConfig& out);
bool DecodeScopeHead(const std::uint8_t* p, std::size_t n, ScopeRecordHead& out);
// Inline: a flooding device sends little else.
inline bool DecodePortStatus(const std::uint8_t* p, std::size_t n, PortStatus& out)
{
    if (n < std::size_t(kPortStatusMinSize))
        return false;
    out.port = static_cast<std::int8_t>(p[kStatusPortAt]);
    out.demonStatus = p[kStatusDemonAt];
    out.txBytes = ReadBE32(p + kStatusTxBytesAt);
    out.rxBytes = ReadBE32(p + kStatusRxBytesAt);
    out.rxParity = ReadBE16(p + kStatusRxParityAt);
    out.rxFraming = ReadBE16(p + kStatusRxFramingAt);
    out.rxOverrun = ReadBE16(p + kStatusRxOverrunAt);
    return true;
}

// Encoders, for the simulator and for tests; they write the exact wire form.
void EncodeDeviceInfo(const DeviceInfo& info, std::uint8_t* out);     // kDeviceInfoSize bytes
void EncodePortConfig(const PortConfig& config, std::uint8_t* out);   // kPortConfigSize bytes
void EncodePortStatus(const PortStatus& status, std::uint8_t* out);   // kPortStatusMinSize bytes, reserved 0
void EncodeScopeHead(const ScopeRecordHead& head, std::uint8_t* out); // kScopeHeadSize bytes

struct CommandFrame {
    std::array<std::uint8_t, 8> bytes{};
    int length = 0;
};

// CMD_GREETING carries the clock (seconds since 1970 UTC) after its end byte;
// every other command is four bytes. The argument is its low byte.
CommandFrame BuildCommandFrame(std::uint8_t command, int argument, std::uint32_t clock = 0);
