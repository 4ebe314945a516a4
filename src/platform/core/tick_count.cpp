// SPDX-License-Identifier: GPL-3.0-or-later
#include "tick_count.h"

#include <chrono>

std::uint32_t GetTickCount()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}
