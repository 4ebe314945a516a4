// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/timeline_memory.h"

#include <cstdlib>
#include <sys/mman.h>

namespace {
// Allocates small blocks with malloc and larger ones aligned to 2 MiB; free releases both, so one
// deleter serves.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
} // namespace

void TimelineMemoryFree::operator()(std::uint8_t* p) const
{
    std::free(p);
}

TimelineMemory AllocateTimelineMemory(std::size_t nBytes)
{
    if (nBytes == 0)
        return nullptr;
    if (nBytes < kHugePage)
        return TimelineMemory(static_cast<std::uint8_t*>(std::malloc(nBytes)));
    // Rounds up to whole huge pages: 3 MiB becomes 4 MiB. A sum that wraps comes out below nBytes
    // and is refused.
    const std::size_t nRounded = (nBytes + kHugePage - 1) / kHugePage * kHugePage;
    if (nRounded < nBytes)
        return nullptr;
    void* p = std::aligned_alloc(kHugePage, nRounded);
    if (p)
        madvise(p, nRounded, MADV_HUGEPAGE); // only advice: without it the pages are small
    return TimelineMemory(static_cast<std::uint8_t*>(p));
}
