// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire.h"

#include <cstring>

// Converts between the records on the wire and the host-order structs, field by field through the
// offsets in wire.h, so that neither struct padding nor host byte order reaches the wire. A
// decoder that returns false has not touched its output. The encoders take no buffer size, so the
// caller must provide room for the whole record. BuildCommandFrame makes the frames that go the
// other way, from the console to a device.
bool DecodeDeviceInfo(const std::uint8_t* p, std::size_t n, DeviceInfo& out)
{
    if (n < std::size_t(kDeviceInfoSize))
        return false;
    std::memcpy(out.mac, p + kInfoMacAt, kMacWidth);
    // The full 32 bytes are copied and no terminator is added. A name that fills the field has no
    // zero byte, so readers must stop at kNameWidth.
    std::memcpy(out.name, p + kInfoNameAt, kNameWidth);
    std::memcpy(out.group, p + kInfoGroupAt, kNameWidth);
    std::memcpy(out.location, p + kInfoLocationAt, kNameWidth);
    std::memcpy(out.ip, p + kInfoIpAt, kIpWidth);
    out.portCount = p[kInfoPortCountAt];
    out.reserved1 = p[kInfoReserved1At];
    out.startingTime = ReadBE32(p + kInfoStartingTimeAt);
    std::memcpy(out.reserved2, p + kInfoReserved2At, sizeof out.reserved2);
    return true;
}

bool DecodePortConfig(const std::uint8_t* p, std::size_t n, PortConfig& out)
{
    // Only too few bytes are refused; bytes beyond the 32 of the record are ignored.
    if (n < std::size_t(kPortConfigSize))
        return false;
    std::memcpy(out.name, p + kConfigNameAt, kPortNameWidth);
    out.interfaceType = p[kConfigInterfaceAt];
    out.protocol = p[kConfigProtocolAt];
    std::memcpy(out.remoteIp, p + kConfigRemoteIpAt, kIpWidth);
    // High byte first: 0x0F 0xA1 gives 4001.
    out.remotePort = ReadBE16(p + kConfigRemotePortAt);
    out.speed = ReadBE32(p + kConfigSpeedAt);
    out.lineFormat = p[kConfigLineFormatAt];
    std::memcpy(out.reserved, p + kConfigReservedAt, sizeof out.reserved);
    return true;
}

bool DecodeScopeHead(const std::uint8_t* p, std::size_t n, ScopeRecordHead& out)
{
    if (n < std::size_t(kScopeHeadSize))
        return false;
    out.direction = p[kScopeDirectionAt];
    out.speedCode = p[kScopeSpeedCodeAt];
    // This is the length the record claims. The check above proves only that the head is there, so
    // the caller must compare it with the bytes that follow.
    out.dataLength = ReadBE16(p + kScopeDataLengthAt);
    out.timeStamp = ReadBE32(p + kScopeTimeStampAt);
    return true;
}

void EncodeDeviceInfo(const DeviceInfo& info, std::uint8_t* out)
{
    std::memcpy(out + kInfoMacAt, info.mac, kMacWidth);
    std::memcpy(out + kInfoNameAt, info.name, kNameWidth);
    std::memcpy(out + kInfoGroupAt, info.group, kNameWidth);
    std::memcpy(out + kInfoLocationAt, info.location, kNameWidth);
    std::memcpy(out + kInfoIpAt, info.ip, kIpWidth);
    out[kInfoPortCountAt] = info.portCount;
    out[kInfoReserved1At] = info.reserved1;
    WriteBE32(out + kInfoStartingTimeAt, info.startingTime);
    std::memcpy(out + kInfoReserved2At, info.reserved2, sizeof info.reserved2);
}

void EncodePortConfig(const PortConfig& config, std::uint8_t* out)
{
    std::memcpy(out + kConfigNameAt, config.name, kPortNameWidth);
    out[kConfigInterfaceAt] = config.interfaceType;
    out[kConfigProtocolAt] = config.protocol;
    std::memcpy(out + kConfigRemoteIpAt, config.remoteIp, kIpWidth);
    WriteBE16(out + kConfigRemotePortAt, config.remotePort);
    WriteBE32(out + kConfigSpeedAt, config.speed);
    out[kConfigLineFormatAt] = config.lineFormat;
    std::memcpy(out + kConfigReservedAt, config.reserved, sizeof config.reserved);
}

void EncodePortStatus(const PortStatus& status, std::uint8_t* out)
{
    // Bytes 1 to 3 and 5 to 7 belong to no field; clearing first keeps old buffer contents out of
    // them.
    std::memset(out, 0, kPortStatusMinSize);
    out[kStatusPortAt] = static_cast<std::uint8_t>(status.port);
    out[kStatusDemonAt] = status.demonStatus;
    WriteBE32(out + kStatusTxBytesAt, status.txBytes);
    WriteBE32(out + kStatusRxBytesAt, status.rxBytes);
    WriteBE16(out + kStatusRxParityAt, status.rxParity);
    WriteBE16(out + kStatusRxFramingAt, status.rxFraming);
    WriteBE16(out + kStatusRxOverrunAt, status.rxOverrun);
}

void EncodeScopeHead(const ScopeRecordHead& head, std::uint8_t* out)
{
    out[kScopeDirectionAt] = head.direction;
    out[kScopeSpeedCodeAt] = head.speedCode;
    WriteBE16(out + kScopeDataLengthAt, head.dataLength);
    WriteBE32(out + kScopeTimeStampAt, head.timeStamp);
}

CommandFrame BuildCommandFrame(std::uint8_t command, int argument, std::uint32_t clock)
{
    CommandFrame frame;
    frame.bytes[0] = kFrameStart;
    frame.bytes[kCommandAt] = command;
    // Only the low byte travels: kAllPorts goes out as 0xFF, and 0x105 would go out as 5.
    frame.bytes[kCommandArgumentAt] = static_cast<std::uint8_t>(argument & 0xFF);
    frame.bytes[kCommandEndAt] = kFrameEnd;
    frame.length = kCommandFrameLength;
    // The clock fills bytes 4 to 7, behind the end byte at 3, and doubles the length from 4 to 8.
    // For other commands the clock is ignored and those bytes stay zero, outside the length.
    if (command == CMD_GREETING) {
        WriteBE32(frame.bytes.data() + kGreetingClockAt, clock);
        frame.length = kGreetingFrameLength;
    }
    return frame;
}
