// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/speed_codes.h"

namespace {
// Looks up the bit rate and character time of a port speed code, which is the index into one
// table: code 6 gives 9600 and 1043.
struct SpeedEntry {
    int nBitRate;
    int nCharTime;
};
constexpr SpeedEntry kSpeeds[kMaxSpeedCode + 1] = {
    {150, 66667}, {300, 33334}, {600, 16667}, {1200, 8334}, {2400, 4167}, {4800, 2084},
    {9600, 1043}, {19200, 521}, {38400, 261}, {57600, 174}, {115200, 88}, {230400, 44},
};
} // namespace

int CharTimeForSpeedCode(std::uint8_t code)
{
    // The code is unsigned, so one upper bound keeps the index in the table.
    return code <= kMaxSpeedCode ? kSpeeds[code].nCharTime : 0;
}

int BitRateForSpeedCode(std::uint8_t code)
{
    return code <= kMaxSpeedCode ? kSpeeds[code].nBitRate : 0;
}
