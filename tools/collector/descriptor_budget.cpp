// SPDX-License-Identifier: GPL-3.0-or-later
#include "descriptor_budget.h"

#include <algorithm>
#include <sys/resource.h>

namespace {

// Listening sockets, epoll and event descriptors, the settings and state
// files, a device being turned away while all slots are taken.
constexpr std::uint64_t kReserve = 64;
// More HTTP clients than this only cost memory: a scrape needs one.
constexpr int kMaxHttpConnections = 1024;
constexpr int kMinHttpConnections = 16;

} // namespace

std::uint64_t RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : std::uint64_t(limit.rlim_cur);
}

DescriptorBudget SplitDescriptors(std::uint64_t nSoftLimit, int nDeviceSlots)
{
    DescriptorBudget budget;
    budget.nSoftLimit = nSoftLimit;
    const std::uint64_t used = kReserve + std::uint64_t(std::max(nDeviceSlots, 0));
    const std::uint64_t left = nSoftLimit > used ? nSoftLimit - used : 0;
    budget.bTight = left < std::uint64_t(kMinHttpConnections);
    budget.nHttpConnections = int(
        std::clamp<std::uint64_t>(left, kMinHttpConnections, std::uint64_t(kMaxHttpConnections)));
    return budget;
}
