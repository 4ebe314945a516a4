// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_frames.h"

#include <cstring>

// The payload is copied and may be null when n is 0; n must not be negative, and n plus
// kMinFrameLength must fit the 16-bit length field.
Bytes BuildFrame(std::int8_t type, const std::uint8_t* payload, int n)
{
    Bytes frame(std::size_t(n) + kMinFrameLength);
    frame[0] = kFrameStart;
    frame[kFrameTypeAt] = static_cast<std::uint8_t>(type);
    // The length counts the whole frame, start and end bytes included, high byte first.
    WriteBE16(frame.data() + kFrameLengthAt, static_cast<std::uint16_t>(frame.size()));
    if (n > 0)
        std::memcpy(frame.data() + kFrameHeadSize, payload, std::size_t(n));
    frame.back() = kFrameEnd;
    return frame;
}

Bytes BuildDeviceInfoFrame(const DeviceInfo& info, const PortConfig* configs, int nConfigs)
{
    // Only nConfigs sets how many records follow; info.portCount is not adjusted to it, and
    // HandleDeviceInfo keeps no more ports than the smaller of the two.
    Bytes payload(std::size_t(kDeviceInfoSize) + std::size_t(kPortConfigSize) * std::size_t(nConfigs));
    EncodeDeviceInfo(info, payload.data());
    for (int k = 0; k < nConfigs; ++k)
        EncodePortConfig(configs[k], payload.data() + kDeviceInfoSize + k * kPortConfigSize);
    return BuildFrame(FRAME_DEVICE_INFO, payload.data(), int(payload.size()));
}

Bytes BuildActivePortsFrame(std::int8_t activePorts)
{
    // The bits pass unchanged: -1 travels as 0xFF, and HandleFrame reads it back as -1.
    const std::uint8_t payload = static_cast<std::uint8_t>(activePorts);
    return BuildFrame(FRAME_ACTIVE_PORTS, &payload, 1);
}

Bytes BuildPortStatusFrame(const PortStatus& status)
{
    std::uint8_t payload[kPortStatusMinSize];
    EncodePortStatus(status, payload);
    return BuildFrame(FRAME_PORT_STATUS, payload, kPortStatusMinSize);
}

Bytes BuildScopeDataFrame(const ScopeRecordHead& head, const std::uint8_t* data, int n)
{
    // The head comes first, with its fields not adjusted to n.
    Bytes payload(std::size_t(kScopeHeadSize) + std::size_t(n));
    EncodeScopeHead(head, payload.data());
    if (n > 0)
        std::memcpy(payload.data() + kScopeHeadSize, data, std::size_t(n));
    return BuildFrame(FRAME_SCOPE_DATA, payload.data(), int(payload.size()));
}
