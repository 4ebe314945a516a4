// SPDX-License-Identifier: GPL-3.0-or-later
// Accepting connections into the slot table: every pending connection per
// notification, into the lowest free slot or, with the table full, into the
// slot of the device lost longest ago.

#include "devlink/device_link.h"
#include "devlink/peer_filter.h"

#include <optional>
#include <vector>

void CDeviceLink::OnDeviceAccept()
{
    if (!m_pListenSocket)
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
    std::vector<int> accepted;
    for (;;) {
        const int nFree = FirstFreeSlot();
        if (nFree >= 0) {
            // The common case goes straight into the slot.
            CDeviceSocket& slot = Slot(nFree);
            if (!m_pListenSocket->Accept(slot))
                break;
            if (accepts(slot)) {
                AcceptInto(nFree);
                accepted.push_back(nFree);
            } else {
                AnnounceRefusal(RefusalReason::Access, slot.PeerAddressText());
                slot.Close(); // from elsewhere: no greeting, no slot
            }
            continue;
        }
        CAsyncSocket incoming;
        if (!m_pListenSocket->Accept(incoming))
            break;
        const QString peer = incoming.PeerAddressText();
        if (!accepts(incoming)) {
            AnnounceRefusal(RefusalReason::Access, peer);
            incoming.Close();
            continue;
        }
        // When every slot is connected the connection is closed at once, so
        // the backlog does not fill up with devices that cannot be served.
        const int nSlot = TakeSlotOfLongestLost(peer);
        if (nSlot < 0) {
            AnnounceRefusal(RefusalReason::Full, peer);
            incoming.Close();
            continue;
        }
        if (!Slot(nSlot).TakeConnection(incoming))
            continue; // cannot be watched: closed, the slot stays free
        AcceptInto(nSlot);
        accepted.push_back(nSlot);
    }
    for (const int nSlot : accepted)
        SendCommand(CMD_GREETING, 0, nSlot);
}

int CDeviceLink::FirstFreeSlot() const
{
    for (int i = 0; i < SlotCount(); ++i) {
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
    for (int i = 0; i < SlotCount(); ++i) {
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
        m_pGroupTree->RemoveDevice(LocalDeviceKey(nOldest));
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
