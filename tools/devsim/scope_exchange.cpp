// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope_exchange.h"

#include "sim_device_config.h"

#include <algorithm>
#include <cstdio>

namespace {
// Builds the two frames of one simulated poll, a request and its answer, and works out their
// timing from the port's speed. The character counts here must match the texts formatted below,
// since they set both frame lengths and durations.
constexpr int kRequestChars = 10; // "READ 0001\r"
constexpr int kAnswerChars = 8;   // "OK 1234\r"
constexpr std::uint32_t kTurnaroundMs = 3;
} // namespace

std::uint32_t CharactersMs(int n, std::uint32_t speed)
{
    if (speed == 0)
        speed = 1;
    // Rounds up: 10 characters at 9600 need 10.4 ms and give 11.
    return std::uint32_t((std::uint64_t(n) * 10 * 1000 + speed - 1) / speed);
}

ScopeExchange BuildScopeExchange(std::uint32_t speed, std::uint32_t nSequence, std::uint32_t dwStartMs,
                                 std::uint32_t answerValue)
{
    char request[16];
    char answer[16];
    // The modulo keeps four digits and so the fixed length; 10000 becomes "READ 0000".
    std::snprintf(request, sizeof request, "READ %04u\r", unsigned(nSequence % 10000));
    std::snprintf(answer, sizeof answer, "OK %04u\r", unsigned(answerValue % 10000));
    const auto code = std::uint8_t(SpeedCode(speed));
    const ScopeRecordHead tx{1, code, std::uint16_t(kRequestChars), dwStartMs};
    const ScopeRecordHead rx{0, code, std::uint16_t(kAnswerChars),
                             dwStartMs + CharactersMs(kRequestChars, speed) + kTurnaroundMs};
    return {BuildScopeDataFrame(tx, reinterpret_cast<const std::uint8_t*>(request), kRequestChars),
            BuildScopeDataFrame(rx, reinterpret_cast<const std::uint8_t*>(answer), kAnswerChars)};
}

int ScopePeriodMs(std::uint32_t speed)
{
    // At 9600 this is 22 ms, so the 100 ms floor applies; at 150 it is 1203 ms and the period
    // 2406.
    const std::uint32_t busy = CharactersMs(kRequestChars + kAnswerChars, speed) + kTurnaroundMs;
    return int(std::min<std::uint32_t>(std::max<std::uint32_t>(100, 2 * busy), 60000));
}
