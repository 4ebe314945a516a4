// SPDX-License-Identifier: GPL-3.0-or-later
#include "receive_path.h"

#include "devlink/wire.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Keeps the tail that starts a frame, or reports that it cannot be kept.
void KeepIncomplete(ReceiveState& state, const std::uint8_t* data, int total, int offset,
                    IFrameConsumer& consumer)
{
    const int remaining = total - offset;
    if (remaining > kCarrySize) {
        state.Clear();
        consumer.OnCarryOverflow(data, total);
        return;
    }
    const std::uint8_t* frame = data + offset;
    // A tail whose type byte no device sends is dropped at once.
    if (remaining >= 2) {
        const auto type = static_cast<std::int8_t>(frame[kFrameTypeAt]);
        if (type < 0 || type > FRAME_SCOPE_DATA) {
            state.Clear();
            return;
        }
    }
    std::memmove(state.m_carry, frame, std::size_t(remaining));
    state.m_wCarryLen = static_cast<std::uint16_t>(remaining);
}

} // namespace

void CutReceivedData(ReceiveState& state, ReceiveBuffer& buffer, int n, IFrameConsumer& consumer)
{
    if (n <= 0)
        return;
    const std::uint8_t* data = buffer.ReadArea();
    int total = n;
    if (state.m_wCarryLen > 0) {
        const int kept = state.m_wCarryLen;
        std::memcpy(buffer.ReadArea() - kept, state.m_carry, std::size_t(kept));
        data -= kept;
        total += kept;
        state.Clear();
    }

    int offset = 0;
    while (offset < total) {
        const int remaining = total - offset;
        const std::uint8_t* frame = data + offset;
        if (frame[0] != kFrameStart)
            return; // not a frame: the rest of this receive is dropped
        if (remaining < kFrameHeadSize) {
            KeepIncomplete(state, data, total, offset, consumer);
            return;
        }
        const int length = ReadBE16(frame + kFrameLengthAt);
        if (length < kMinFrameLength)
            return; // a length that cannot hold a frame: malformed
        if (length > remaining) {
            KeepIncomplete(state, data, total, offset, consumer);
            return;
        }
        if (frame[length - 1] != kFrameEnd)
            return; // the end byte is there and wrong: malformed
        consumer.OnFrame(frame, length);
        offset += length;
    }
}

void FeedReceivedBytes(ReceiveState& state, const std::uint8_t* data, std::size_t n, IFrameConsumer& consumer)
{
    auto buffer = std::make_unique<ReceiveBuffer>();
    while (n > 0) {
        const int chunk = int(std::min<std::size_t>(n, kReceiveSize));
        std::memcpy(buffer->ReadArea(), data, std::size_t(chunk));
        CutReceivedData(state, *buffer, chunk, consumer);
        data += chunk;
        n -= std::size_t(chunk);
    }
}
