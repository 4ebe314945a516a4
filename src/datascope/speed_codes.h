// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The port speed codes a ScopeRecord carries, with the bit rate and the time
// one character takes at that rate.

#include <cstdint>

inline constexpr int kMaxSpeedCode = 11;

// Microseconds per character for codes 0..11; 0 for any other code, which
// leaves the timeline's character time as it was.
int CharTimeForSpeedCode(std::uint8_t code);
// Bits per second for codes 0..11; 0 for any other code.
int BitRateForSpeedCode(std::uint8_t code);
