// Arbitrary device bytes, split into receives at chosen points, through one
// slot's receive path. Every frame is decoded and stored the way the device
// link does it, so a frame that slips past a check touches memory it must not.
//
// Input: byte 0, low three bits = how many receive sizes follow (0: one
// receive per 18000 bytes); each size is two bytes, big-endian, taken modulo
// 18000 plus one; the sizes are used in turn. The rest is the stream.

#include "devlink/receive_path.h"
#include "devlink/wire.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// The tables of one slot and what its windows would keep of each frame.
struct FakeSlot {
    DeviceInfo m_info{};
    PortConfig m_portConfig[kMaxPorts]{};
    std::uint8_t m_portStatus[kMaxPorts]{};
    int m_nActivePorts = 0;
    std::uint32_t dwScopeSum = 0;
    char szDump[3 * (kCarrySize + kReceiveSize) + 1];
};

class CSlotConsumer final : public IFrameConsumer {
public:
    explicit CSlotConsumer(FakeSlot& slot) : m_slot(slot) {}

    void OnFrame(const std::uint8_t* frame, int length) override
    {
        Require(length >= kMinFrameLength && length <= kMaxFrameLength);
        Require(frame[0] == kFrameStart && frame[length - 1] == kFrameEnd && ReadBE16(frame + 2) == length);
        const std::uint8_t* payload = frame + kFrameHeadSize;
        const int payloadLength = length - kMinFrameLength;
        switch (static_cast<std::int8_t>(frame[1])) {
        case FRAME_DEVICE_INFO:
            StoreDeviceInfo(payload, payloadLength);
            break;
        case FRAME_ACTIVE_PORTS:
            if (payloadLength >= 1)
                m_slot.m_nActivePorts = static_cast<std::int8_t>(payload[0]);
            break;
        case FRAME_PORT_STATUS: {
            PortStatus status;
            if (DecodePortStatus(payload, std::size_t(payloadLength), status) && status.port >= 1
                && status.port <= kMaxPorts)
                m_slot.m_portStatus[status.port - 1] = status.demonStatus;
            break;
        }
        case FRAME_SCOPE_DATA: {
            ScopeRecordHead head;
            if (!DecodeScopeHead(payload, std::size_t(payloadLength), head))
                break;
            // The view reads the data the frame holds, not what the head claims.
            const int nData = length - kScopeFrameOverhead;
            for (int k = 0; k < nData; ++k)
                m_slot.dwScopeSum += payload[kScopeHeadSize + k];
            break;
        }
        default:
            break;
        }
    }

    void OnCarryOverflow(const std::uint8_t* data, int n) override
    {
        Require(n > kCarrySize && n <= kCarrySize + kReceiveSize);
        char* out = m_slot.szDump;
        for (int k = 0; k < n; ++k)
            out += std::snprintf(out, 4, "%02X ", data[k]);
    }

private:
    void StoreDeviceInfo(const std::uint8_t* payload, int payloadLength)
    {
        DeviceInfo info;
        if (!DecodeDeviceInfo(payload, std::size_t(payloadLength), info))
            return;
        const int present = (payloadLength - kDeviceInfoSize) / kPortConfigSize;
        const int ports = std::min({int(info.portCount), present, kMaxPorts});
        for (int k = 0; k < ports; ++k)
            Require(DecodePortConfig(payload + kDeviceInfoSize + k * kPortConfigSize, kPortConfigSize,
                                     m_slot.m_portConfig[k]));
        info.portCount = static_cast<std::uint8_t>(ports);
        m_slot.m_info = info;
    }

    FakeSlot& m_slot;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int nSizes = data[0] & 0x07;
    if (size < 1 + std::size_t(2 * nSizes))
        return 0;
    int sizes[7];
    for (int k = 0; k < nSizes; ++k)
        sizes[k] = ReadBE16(data + 1 + 2 * k) % kReceiveSize + 1;
    const std::uint8_t* stream = data + 1 + 2 * nSizes;
    std::size_t left = size - 1 - std::size_t(2 * nSizes);

    auto slot = std::make_unique<FakeSlot>();
    auto buffer = std::make_unique<ReceiveBuffer>();
    ReceiveState state;
    CSlotConsumer consumer(*slot);
    for (int turn = 0; left > 0; ++turn) {
        const std::size_t n = std::min<std::size_t>(left, nSizes ? sizes[turn % nSizes] : kReceiveSize);
        std::memcpy(buffer->ReadArea(), stream, n);
        CutReceivedData(state, *buffer, int(n), consumer);
        Require(state.m_wCarryLen <= kCarrySize);
        stream += n;
        left -= n;
    }
    return 0;
}
