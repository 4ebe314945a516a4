// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Millisecond tick count truncated to 32 bits, as the supervision compares
// it: differences are taken in unsigned arithmetic so the wrap after about
// 49.7 days does no harm. Tests inject their own source.

#include <cstdint>
#include <functional>

using TickSource = std::function<std::uint32_t()>;

std::uint32_t GetTickCount();
