// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cuts a connection's byte stream into frames. An incomplete frame is kept
// (up to kCarrySize bytes) and joined with the following receives until it is
// complete; data that cannot be a frame is dropped to the end of its receive.

#include "devlink/wire.h"

#include <cstddef>
#include <cstdint>

inline constexpr int kReceiveSize = 18000;
inline constexpr int kCarrySize = 2560;

// The kept beginning of an incomplete frame. Where its end byte must stand
// follows from its head once that is complete, so it is not kept apart.
// Only the first m_wCarryLen bytes of the carry are ever read, so it is left
// uninitialised: a copy of the state made for every receive costs no fill.
struct ReceiveState {
    std::uint16_t m_wCarryLen = 0;
    std::uint8_t m_carry[kCarrySize];

    void Clear() { m_wCarryLen = 0; }
};

class IFrameConsumer {
public:
    virtual ~IFrameConsumer() = default;
    // A complete, well-formed frame: start byte, length >= 5, end byte.
    virtual void OnFrame(const std::uint8_t* frame, int length) = 0;
    // An incomplete frame outgrew the carry; `data` is the whole joined data.
    virtual void OnCarryOverflow(const std::uint8_t* data, int n) = 0;
};

// One receive: the socket is read into ReadArea(), and the kept bytes are
// copied in front of it, so joined data is contiguous without a second copy.
struct ReceiveBuffer {
    std::uint8_t bytes[kCarrySize + kReceiveSize];
    std::uint8_t* ReadArea() { return bytes + kCarrySize; }
};

// Handles the n bytes just read into buffer.ReadArea().
void CutReceivedData(ReceiveState& state, ReceiveBuffer& buffer, int n, IFrameConsumer& consumer);

// The same for a consumer whose type is known here: with a final class its
// OnFrame is called directly, and can be inlined into the loop, which is
// what a flood of small frames pays for most.
template <typename Consumer>
void CutReceivedFrames(ReceiveState& state, ReceiveBuffer& buffer, int n, Consumer& consumer);

namespace receive_detail {
// Puts the kept bytes in front of the read; returns where the joined data
// starts and adds their count to `total`.
const std::uint8_t* JoinKept(ReceiveState& state, ReceiveBuffer& buffer, int& total);
// Keeps the tail from `offset` for the next receive; false when it is
// longer than the carry (the state is cleared then).
bool KeepIncomplete(ReceiveState& state, const std::uint8_t* data, int total, int offset);
} // namespace receive_detail

template <typename Consumer>
void CutReceivedFrames(ReceiveState& state, ReceiveBuffer& buffer, int n, Consumer& consumer)
{
    if (n <= 0)
        return;
    int total = n;
    const std::uint8_t* data = receive_detail::JoinKept(state, buffer, total);
    int offset = 0;
    while (offset < total) {
        const int remaining = total - offset;
        const std::uint8_t* frame = data + offset;
        if (frame[0] != kFrameStart)
            return; // not a frame: the rest of this receive is dropped
        const int length = remaining < kFrameHeadSize ? -1 : ReadBE16(frame + kFrameLengthAt);
        if (length < 0 || length > remaining) {
            if (!receive_detail::KeepIncomplete(state, data, total, offset))
                consumer.OnCarryOverflow(data, total);
            return;
        }
        if (length < kMinFrameLength || frame[length - 1] != kFrameEnd)
            return; // a length that cannot hold a frame, or a wrong end byte: malformed
        consumer.OnFrame(frame, length);
        offset += length;
    }
}

// Feeds any amount of bytes as consecutive receives of at most kReceiveSize.
void FeedReceivedBytes(ReceiveState& state, const std::uint8_t* data, std::size_t n, IFrameConsumer& consumer);
