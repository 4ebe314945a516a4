// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The memory block behind a timeline's four arrays. Large blocks ask the
// system for huge pages: filling hundreds of megabytes page by page would
// cost more than the records themselves.

#include <cstddef>
#include <cstdint>
#include <memory>

struct TimelineMemoryFree {
    void operator()(std::uint8_t* p) const;
};
using TimelineMemory = std::unique_ptr<std::uint8_t[], TimelineMemoryFree>;

// nBytes of uninitialised memory; null when it cannot be had.
TimelineMemory AllocateTimelineMemory(std::size_t nBytes);
