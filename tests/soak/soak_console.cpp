// SPDX-License-Identifier: GPL-3.0-or-later
#include "soak/soak_console.h"

#include "devlink/device_text.h"

namespace {
// Room for several seconds of a fast port in both directions.
constexpr int kScopeTimelinePositions = 1 << 20;
} // namespace

// Runs a real device link on a loopback port and gathers what its slots deliver, so a soak test
// can compare figures over time. Listen opens the port and starts supervision; the attach calls
// then point the slots at sinks the console owns, and tests read the results as frame counts, byte
// counts and slot lookups. The destructor takes the sinks off the link before it closes the
// connections.
CTimelineScopeSink::CTimelineScopeSink()
{
    m_model.ResizeTimeline(kScopeTimelinePositions);
}

void CTimelineScopeSink::AppendRecord(const std::uint8_t* record, int nDataLength)
{
    ScopeRecordHead head{};
    // A head that does not decode is left out of both byte counts, but the record still goes to
    // the model below.
    if (DecodeScopeHead(record, kScopeHeadSize, head))
        (head.direction != 0 ? m_nTxBytes : m_nRxBytes) += nDataLength;
    m_model.AppendRecord(record, nDataLength);
}

CSoakConsole::CSoakConsole(LinkTimings timings) : m_link(m_prompter, m_preferences, timings) {}

CSoakConsole::~CSoakConsole()
{
    // The sinks are declared after the link and so are destroyed before it; their links must be
    // taken down while both still exist.
    DetachSinks();
    m_link.CloseAllConnected();
}

bool CSoakConsole::Listen()
{
    // Port 0 asks the system for a free port, so callers learn the real one from Port().
    if (!m_link.Listen(0))
        return false;
    m_link.StartSupervision();
    return true;
}

void CSoakConsole::AttachPortSinks()
{
    for (int i = 0; i < kSlotCount; ++i)
        m_link.AttachPortWindow(i, &m_document, &m_portSinks[std::size_t(i)]);
}

void CSoakConsole::AttachScopeSink(int nSlot)
{
    // There is a single scope sink, so attaching a second slot would add its bytes to the same
    // totals.
    m_link.AttachScopeWindow(nSlot, &m_document, &m_scopeSink);
}

void CSoakConsole::DetachSinks()
{
    for (const CCountingPortSink& sink : m_portSinks)
        m_link.DetachPortWindow(&sink);
    m_link.DetachScopeWindow(&m_scopeSink);
}

std::array<qint64, kSlotCount> CSoakConsole::PortFrameCounts() const
{
    std::array<qint64, kSlotCount> counts{};
    for (int i = 0; i < kSlotCount; ++i)
        counts[std::size_t(i)] = m_portSinks[std::size_t(i)].m_nFrames;
    return counts;
}

int CSoakConsole::ConnectedIdentified() const
{
    // Two slots with the same MAC count as one device, because the set merges them.
    return int(ConnectedIdentifiedMacs().size());
}

QSet<QByteArray> CSoakConsole::ConnectedIdentifiedMacs() const
{
    QSet<QByteArray> macs;
    for (int i = 0; i < kSlotCount; ++i) {
        const CDeviceSocket& slot = m_link.Slot(i);
        if (slot.IsInUse() && slot.IsConnected() && slot.IsIdentified())
            macs.insert(MacText(slot.Info()));
    }
    return macs;
}

int CSoakConsole::SlotOfMac(const QByteArray& macText) const
{
    for (int i = 0; i < kSlotCount; ++i) {
        const CDeviceSocket& slot = m_link.Slot(i);
        // If two slots hold the same MAC, the lowest slot number is returned.
        if (slot.IsInUse() && slot.IsConnected() && slot.IsIdentified() && MacText(slot.Info()) == macText)
            return i;
    }
    return -1;
}

void CSoakConsole::SendToAll(int command, int argument)
{
    for (int i = 0; i < kSlotCount; ++i) {
        const CDeviceSocket& slot = m_link.Slot(i);
        if (slot.IsInUse() && slot.IsConnected() && slot.IsIdentified())
            m_link.SendCommand(command, argument, i);
    }
}
