// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cuts a connection's byte stream into frames. An incomplete frame is kept
// (up to kCarrySize bytes) and joined with the following receives until it is
// complete; data that cannot be a frame is dropped to the end of its receive.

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

// Feeds any amount of bytes as consecutive receives of at most kReceiveSize.
void FeedReceivedBytes(ReceiveState& state, const std::uint8_t* data, std::size_t n, IFrameConsumer& consumer);
