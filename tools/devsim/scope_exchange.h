// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The serial traffic a simulated DataScope shows: a host polls a meter on the
// port ("READ 0001\r") and the meter answers ("OK 1234\r"), each direction
// taking as long as its characters need at the port's speed.

#include "devlink/device_frames.h"

#include <cstdint>

struct ScopeExchange {
    Bytes txFrame;
    Bytes rxFrame;
};

// Time of n characters (ten bits each) at the speed, in whole milliseconds.
std::uint32_t CharactersMs(int n, std::uint32_t speed);
// Exchange number nSequence, begun at device time dwStartMs.
ScopeExchange BuildScopeExchange(std::uint32_t speed, std::uint32_t nSequence, std::uint32_t dwStartMs,
                                 std::uint32_t answerValue);
// How often the host polls: never faster than every 100 ms, and with time
// for both messages twice over.
int ScopePeriodMs(std::uint32_t speed);
