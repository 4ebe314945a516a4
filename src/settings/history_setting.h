// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How long device events are kept in the device store, in a section of its
// own beside "Access" so the "Settings" values stay as they are.

#include <cstdint>

inline constexpr const char* kHistorySection = "History";
inline constexpr const char* kEventRetentionDaysEntry = "EventRetentionDays";
inline constexpr std::uint32_t kDefaultEventRetentionDays = 30;
// More than this reads as the default, not as a date before 1970.
inline constexpr std::uint32_t kMaxEventRetentionDays = 36500;

// Days; 0 keeps events for ever.
std::uint32_t ReadEventRetentionDays();
bool WriteEventRetentionDays(std::uint32_t nDays);
