// SPDX-License-Identifier: GPL-3.0-or-later
#include "wire.h"

#include <cstring>

bool DecodeDeviceInfo(const std::uint8_t* p, std::size_t n, DeviceInfo& out)
{
    if (n < std::size_t(kDeviceInfoSize))
        return false;
    std::memcpy(out.mac, p, 6);
    std::memcpy(out.name, p + 6, kNameWidth);
    std::memcpy(out.group, p + 38, kNameWidth);
    std::memcpy(out.location, p + 70, kNameWidth);
    std::memcpy(out.ip, p + 102, 4);
    out.portCount = p[106];
    out.reserved1 = p[107];
    out.startingTime = ReadBE32(p + 108);
    std::memcpy(out.reserved2, p + 112, 4);
    return true;
}

bool DecodePortConfig(const std::uint8_t* p, std::size_t n, PortConfig& out)
{
    if (n < std::size_t(kPortConfigSize))
        return false;
    std::memcpy(out.name, p, kPortNameWidth);
    out.interfaceType = p[16];
    out.protocol = p[17];
    std::memcpy(out.remoteIp, p + 18, 4);
    out.remotePort = ReadBE16(p + 22);
    out.speed = ReadBE32(p + 24);
    out.lineFormat = p[28];
    std::memcpy(out.reserved, p + 29, 3);
    return true;
}

bool DecodePortStatus(const std::uint8_t* p, std::size_t n, PortStatus& out)
{
    if (n < std::size_t(kPortStatusMinSize))
        return false;
    out.port = static_cast<std::int8_t>(p[0]);
    out.demonStatus = p[4];
    out.txBytes = ReadBE32(p + 8);
    out.rxBytes = ReadBE32(p + 12);
    out.rxParity = ReadBE16(p + 16);
    out.rxFraming = ReadBE16(p + 18);
    out.rxOverrun = ReadBE16(p + 20);
    return true;
}

bool DecodeScopeHead(const std::uint8_t* p, std::size_t n, ScopeRecordHead& out)
{
    if (n < std::size_t(kScopeHeadSize))
        return false;
    out.direction = p[0];
    out.speedCode = p[1];
    out.dataLength = ReadBE16(p + 2);
    out.timeStamp = ReadBE32(p + 4);
    return true;
}

void EncodeDeviceInfo(const DeviceInfo& info, std::uint8_t* out)
{
    std::memcpy(out, info.mac, 6);
    std::memcpy(out + 6, info.name, kNameWidth);
    std::memcpy(out + 38, info.group, kNameWidth);
    std::memcpy(out + 70, info.location, kNameWidth);
    std::memcpy(out + 102, info.ip, 4);
    out[106] = info.portCount;
    out[107] = info.reserved1;
    WriteBE32(out + 108, info.startingTime);
    std::memcpy(out + 112, info.reserved2, 4);
}

void EncodePortConfig(const PortConfig& config, std::uint8_t* out)
{
    std::memcpy(out, config.name, kPortNameWidth);
    out[16] = config.interfaceType;
    out[17] = config.protocol;
    std::memcpy(out + 18, config.remoteIp, 4);
    WriteBE16(out + 22, config.remotePort);
    WriteBE32(out + 24, config.speed);
    out[28] = config.lineFormat;
    std::memcpy(out + 29, config.reserved, 3);
}

void EncodeScopeHead(const ScopeRecordHead& head, std::uint8_t* out)
{
    out[0] = head.direction;
    out[1] = head.speedCode;
    WriteBE16(out + 2, head.dataLength);
    WriteBE32(out + 4, head.timeStamp);
}

CommandFrame BuildCommandFrame(std::uint8_t command, int argument, std::uint32_t clock)
{
    CommandFrame frame;
    frame.bytes[0] = kFrameStart;
    frame.bytes[1] = command;
    frame.bytes[2] = static_cast<std::uint8_t>(argument & 0xFF);
    frame.bytes[3] = kFrameEnd;
    frame.length = 4;
    if (command == CMD_GREETING) {
        WriteBE32(frame.bytes.data() + 4, clock);
        frame.length = 8;
    }
    return frame;
}
