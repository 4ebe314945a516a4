// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File descriptors shared between devices and HTTP clients: devices must
// never be refused for want of a descriptor, so HTTP gets what the device
// slots leave over.

#include <cstdint>

struct DescriptorBudget {
    std::uint64_t nSoftLimit = 0; // RLIMIT_NOFILE after raising it
    int nHttpConnections = 0;     // the HTTP server's total connection limit
    bool bTight = false;          // fewer left for HTTP than it should have
};

// Raises the soft RLIMIT_NOFILE to the hard limit (as far as the system
// allows) and returns the soft limit in force afterwards.
std::uint64_t RaiseDescriptorLimit();
// The HTTP share of nSoftLimit descriptors with nDeviceSlots devices
// connected, after a reserve for listeners, the event loop and files.
DescriptorBudget SplitDescriptors(std::uint64_t nSoftLimit, int nDeviceSlots);
