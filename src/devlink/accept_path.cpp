// Accepting connections into the slot table: every pending connection per
// notification, into the lowest free slot or, with the table full, into the
// slot of the device lost longest ago.

#include "devlink/device_link.h"

void CDeviceLink::OnDeviceAccept()
{
    if (!m_listenSocket)
        return;
    // Every pending connection is taken at once: devices that all come back
    // together would otherwise overflow the short backlog and retry.
    for (;;) {
        CAsyncSocket incoming;
        if (!m_listenSocket->Accept(incoming))
            return;
        // When every slot is connected the connection is closed at once, so
        // the backlog does not fill up with devices that cannot be served.
        const int nSlot = TakeSlotForConnection();
        if (nSlot < 0) {
            incoming.Close();
            continue;
        }
        AcceptInto(nSlot, incoming);
    }
}

int CDeviceLink::TakeSlotForConnection()
{
    for (int i = 0; i < kSlotCount; ++i) {
        if (!Slot(i).IsInUse())
            return i;
    }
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
    // As "Refresh Group Tree" would drop it: its node goes, its windows stay
    // and show the device as gone.
    if (m_pGroupTree)
        m_pGroupTree->RemoveDevice(nOldest);
    Slot(nOldest).m_hTreeItem = nullptr;
    ReleaseSlot(nOldest);
    return nOldest;
}

void CDeviceLink::AcceptInto(int nSlot, CAsyncSocket& incoming)
{
    CDeviceSocket& slot = Slot(nSlot);
    slot.MarkConnected(this);
    slot.m_nSlot = nSlot;
    slot.m_receive.Clear();
    ClearWindowLinks(slot);
    slot.m_bIdentified = false;
    slot.m_bReceivePending = false;
    slot.m_dwAcceptTick = m_tick();
    slot.TakeConnection(incoming);
    SendCommand(CMD_GREETING, 0, nSlot);
}
