// SPDX-License-Identifier: GPL-3.0-or-later
#include "receive_path.h"

#include "devlink/wire.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace receive_detail {

// Carries an unfinished frame over to the next receive: JoinKept() puts the kept bytes before the
// new ones, and KeepIncomplete() stores what the cutting loop leaves over. Each stream needs its
// own ReceiveState, fed in arrival order.
const std::uint8_t* JoinKept(ReceiveState& state, ReceiveBuffer& buffer, int& total)
{
    const int kept = state.m_wCarryLen;
    if (kept == 0)
        return buffer.ReadArea();
    std::memcpy(buffer.ReadArea() - kept, state.m_carry, std::size_t(kept));
    total += kept;
    state.Clear();
    return buffer.ReadArea() - kept;
}

bool KeepIncomplete(ReceiveState& state, const std::uint8_t* data, int total, int offset)
{
    const int remaining = total - offset;
    if (remaining > kCarrySize) {
        state.Clear();
        return false;
    }
    const std::uint8_t* frame = data + offset;
    // A tail whose type byte no device sends is dropped at once.
    if (remaining >= 2) {
        // Read as signed, so bytes from 0x80 up turn negative and are dropped too.
        const auto type = static_cast<std::int8_t>(frame[kFrameTypeAt]);
        if (type < 0 || type > FRAME_SCOPE_DATA) {
            state.Clear();
            // True although nothing is kept: false would make the caller report a carry overflow.
            return true;
        }
    }
    std::memmove(state.m_carry, frame, std::size_t(remaining));
    state.m_wCarryLen = static_cast<std::uint16_t>(remaining);
    return true;
}

} // namespace receive_detail

void CutReceivedData(ReceiveState& state, ReceiveBuffer& buffer, int n, IFrameConsumer& consumer)
{
    CutReceivedFrames(state, buffer, n, consumer);
}

void FeedReceivedBytes(ReceiveState& state, const std::uint8_t* data, std::size_t n, IFrameConsumer& consumer)
{
    auto buffer = std::make_unique<ReceiveBuffer>();
    while (n > 0) {
        // 40000 bytes go through as 18000, 18000 and 4000; frames split between chunks are joined
        // through the state.
        const int chunk = int(std::min<std::size_t>(n, kReceiveSize));
        std::memcpy(buffer->ReadArea(), data, std::size_t(chunk));
        CutReceivedData(state, *buffer, chunk, consumer);
        data += chunk;
        n -= std::size_t(chunk);
    }
}
