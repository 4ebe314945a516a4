// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fleet's state in the Prometheus text exposition format (0.0.4). Plain
// data in, text out: the collector samples its slots into a FleetSample and
// this writes the page that /metrics serves.

#include "devlink/counter_totals.h"
#include "devlink/wire.h"

#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <vector>

inline constexpr char kExpositionContentType[] = "text/plain; version=0.0.4; charset=utf-8";

// One port as last reported: its demon status and the 64-bit totals of its
// counters (the device's narrower counters with their wraps added).
struct PortSample {
    bool bKnown = false;
    std::uint8_t demonStatus = 0;
    PortTotals totals;
};

struct DeviceSample {
    const DeviceInfo* pInfo = nullptr;
    bool bUp = false;
    qint64 lastSeenMs = 0;              // milliseconds since 1970; 0: nothing seen yet
    const PortSample* pPorts = nullptr; // kMaxPorts entries, port k+1 at k; null: none
    int nSlot = -1;
};

// The link to the fleet broker, when the collector has one.
struct BusSample {
    bool bEnabled = false;
    bool bConnected = false;
    int nQueued = 0;
    qint64 nDropped = 0;
};

struct FleetSample {
    int nConnected = 0;
    int nSlotsInUse = 0;
    int nSlots = 0;
    // Connections turned away since the start: full, access, identify_timeout.
    std::array<std::uint64_t, 3> refused{};
    std::vector<DeviceSample> devices; // one per MAC
    BusSample bus;
};

// The page comes in parts that follow one another: the collector and device
// metrics, then one part per port family, so parts can be made and packed
// side by side. Each appends to out.
inline constexpr int kExpositionParts = 7;
void WriteExpositionPart(const FleetSample& fleet, int nPart, QByteArray& out);
void WriteExposition(const FleetSample& fleet, QByteArray& out);
