// SPDX-License-Identifier: GPL-3.0-or-later
// Accepting connections into the slot table: every pending connection per
// notification, into the lowest free slot or, with the table full, into the
// slot of the device lost longest ago.

#include "devlink/device_link.h"
#include "devlink/peer_filter.h"

#include <optional>

namespace {
constexpr const char* kNotOnAccessList = "not in the \"Accept devices from\" list";
} // namespace

void CDeviceLink::OnDeviceAccept()
{
    if (!m_listenSocket)
        return;
    // A list that cannot be read (edited by hand) lets no host in rather
    // than every host.
    const std::optional<CPeerFilter> filter = CPeerFilter::Parse(m_preferences.AcceptDevicesFrom());
    const auto accepts = [&filter](const CAsyncSocket& socket) {
        return filter && (filter->AcceptsAny() || filter->Accepts(socket.PeerAddress()));
    };
    // Every pending connection is taken at once, and greeted once the
    // backlog is empty: devices that all come back together would otherwise
    // overflow the short backlog and wait for their retries.
    int accepted[kSlotCount];
    int nAccepted = 0;
    for (;;) {
        const int nFree = FirstFreeSlot();
        if (nFree >= 0) {
            // The common case goes straight into the slot.
            CDeviceSocket& slot = Slot(nFree);
            if (!m_listenSocket->Accept(slot))
                break;
            if (accepts(slot)) {
                AcceptInto(nFree);
                accepted[nAccepted++] = nFree;
            } else {
                // From elsewhere: no greeting, no slot.
                const QString peer = slot.PeerAddressText();
                slot.Close();
                AnnounceRefusal(peer, QString::fromLatin1(kNotOnAccessList));
            }
            continue;
        }
        CAsyncSocket incoming;
        if (!m_listenSocket->Accept(incoming))
            break;
        const QString peer = incoming.PeerAddressText();
        if (!accepts(incoming)) {
            incoming.Close();
            AnnounceRefusal(peer, QString::fromLatin1(kNotOnAccessList));
            continue;
        }
        // When every slot is connected the connection is closed at once, so
        // the backlog does not fill up with devices that cannot be served.
        const int nSlot = TakeSlotOfLongestLost(peer);
        if (nSlot < 0) {
            incoming.Close();
            AnnounceRefusal(peer, QStringLiteral("all %1 slots are in use").arg(kSlotCount));
            continue;
        }
        Slot(nSlot).TakeConnection(incoming);
        AcceptInto(nSlot);
        accepted[nAccepted++] = nSlot;
    }
    for (int k = 0; k < nAccepted; ++k)
        SendCommand(CMD_GREETING, 0, accepted[k]);
}

int CDeviceLink::FirstFreeSlot() const
{
    for (int i = 0; i < kSlotCount; ++i) {
        if (!Slot(i).IsInUse())
            return i;
    }
    return -1;
}

int CDeviceLink::TakeSlotOfLongestLost(const QString& strNewcomer)
{
    const std::uint32_t now = m_tick();
    int nOldest = -1;
    std::uint32_t dwLongest = 0;
    for (int i = 0; i < kSlotCount; ++i) {
        const CDeviceSocket& slot = Slot(i);
        if (slot.m_bConnected)
            continue;
        const std::uint32_t dwLost = now - slot.m_dwLostTick;
        if (nOldest < 0 || dwLost > dwLongest) {
            nOldest = i;
            dwLongest = dwLost;
        }
    }
    if (nOldest < 0)
        return -1;
    Announce(DeviceEventKind::Evicted, nOldest, [&](DeviceEvent& event) {
        event.peer.clear();
        event.reason = QStringLiteral("its slot was given to the connection from %1").arg(strNewcomer);
    });
    // As "Refresh Group Tree" would drop it: its node goes, its windows stay
    // and show the device as gone.
    if (m_pGroupTree)
        m_pGroupTree->RemoveDevice(nOldest);
    Slot(nOldest).m_hTreeItem = nullptr;
    ReleaseSlot(nOldest);
    return nOldest;
}

void CDeviceLink::AcceptInto(int nSlot)
{
    CDeviceSocket& slot = Slot(nSlot);
    slot.MarkConnected(this);
    slot.m_nSlot = nSlot;
    slot.m_receive.Clear();
    ClearWindowLinks(slot);
    slot.m_bIdentified = false;
    slot.m_bReceivePending = false;
    slot.m_dwAcceptTick = m_tick();
}

void CDeviceLink::AnnounceRefusal(const QString& strPeer, const QString& strReason)
{
    DeviceEvent event;
    event.kind = DeviceEventKind::Refused;
    event.time = m_now();
    event.peer = strPeer;
    event.reason = strReason;
    Q_EMIT DeviceEventOccurred(event);
}
