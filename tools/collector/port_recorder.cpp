// SPDX-License-Identifier: GPL-3.0-or-later
#include "port_recorder.h"

#include <algorithm>

// Keeps each port's latest status and running counter totals, which UpdatePortStatuses feeds and
// this method empties. Port n, counted from 1, sits at index n - 1 of both arrays. The identity
// pointer and the close handler survive a reset.
void CPortRecorder::Reset()
{
    m_ports.fill(PortSample{});
    m_totals.fill(CPortCounterTotals{});
    m_nLastSeenMs = 0;
    m_dwMonitoredConnection = 0;
}

void CPortRecorder::TakeOver(CPortRecorder& other)
{
    m_ports = other.m_ports;
    m_totals = other.m_totals;
    m_nLastSeenMs = std::max(m_nLastSeenMs, other.m_nLastSeenMs);
    other.Reset();
}

void CPortRecorder::NoteSeen(qint64 msSinceEpoch)
{
    m_nLastSeenMs = std::max(m_nLastSeenMs, msSinceEpoch);
}

PortMask CPortRecorder::UpdatePortStatuses(std::span<const PortReport> reports)
{
    PortMask taken = 0;
    for (const PortReport& report : reports) {
        // The collector's own link hands it the devices' counts.
        const PortMask bit = PortBit(report.nPort);
        if (!bit || !report.bDeviceCounts)
            continue;
        CPortCounterTotals& totals = m_totals[std::size_t(report.nPort - 1)];
        // Must run before the sample is stored, which copies the new totals. Without an identity
        // the starting time passed is 0.
        totals.Update(m_pInfo ? m_pInfo->startingTime : 0, DeviceCountsOf(report));
        m_ports[std::size_t(report.nPort - 1)] = {true, report.demonStatus, totals.Totals()};
        taken |= bit;
    }
    return taken;
}

void CPortRecorder::SetAllPortImages(int)
{
    // Only the known flag drops; the totals stay, so counting can continue when reports return.
    for (PortSample& port : m_ports)
        port.bKnown = false;
}

void CPortRecorder::CloseDocument()
{
    if (m_onClose)
        m_onClose();
}

void CPortRecorder::NoteResetCount(int nPort)
{
    if (nPort >= 1 && nPort <= kMaxPorts)
        m_totals[std::size_t(nPort - 1)].NoteResetCount();
}
