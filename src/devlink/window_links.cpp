// SPDX-License-Identifier: GPL-3.0-or-later
// The window links of the slots. Only these operations write them, so a
// window is bound to the connection its slot held when it attached, and a
// freed slot never passes a later device's traffic to an earlier one's window.

#include "devlink/device_link.h"
#include "devlink/device_text.h"

#include <cstring>

void CDeviceLink::AttachOverview(int nSlot, IDeviceDocument* pDoc, IOverviewSink* pView)
{
    if (!IsSlotIndex(nSlot))
        return;
    CDeviceSocket& slot = Slot(nSlot);
    slot.m_pOverviewDoc = pDoc;
    slot.m_pOverviewView = pView;
}

void CDeviceLink::AttachPortWindow(int nSlot, IDeviceDocument* pDoc, IPortSink* pView)
{
    if (!IsSlotIndex(nSlot))
        return;
    CDeviceSocket& slot = Slot(nSlot);
    slot.m_pPortDoc = pDoc;
    slot.m_pPortFormView = pView;
    m_statusReported[std::size_t(nSlot)] = 0;
}

void CDeviceLink::AttachScopeWindow(int nSlot, IDeviceDocument* pDoc, IScopeSink* pView)
{
    if (!IsSlotIndex(nSlot))
        return;
    CDeviceSocket& slot = Slot(nSlot);
    slot.m_pScopeDoc = pDoc;
    slot.m_pScopeView = pView;
}

void CDeviceLink::DetachOverview(const IDeviceDocument* pDoc, const IOverviewSink* pView)
{
    for (auto& slot : m_slots) {
        if ((pView && slot->m_pOverviewView == pView) || (pDoc && slot->m_pOverviewDoc == pDoc)) {
            slot->m_pOverviewDoc = nullptr;
            slot->m_pOverviewView = nullptr;
        }
    }
}

void CDeviceLink::DetachPortWindow(const IPortSink* pView)
{
    for (auto& slot : m_slots) {
        if (pView && slot->m_pPortFormView == pView) {
            slot->m_pPortDoc = nullptr;
            slot->m_pPortFormView = nullptr;
            // The next window learns every port's status afresh.
            std::memset(slot->m_portStatus, 0xFF, sizeof slot->m_portStatus);
        }
    }
}

void CDeviceLink::DetachScopeWindow(const IScopeSink* pView)
{
    for (auto& slot : m_slots) {
        if (pView && slot->m_pScopeView == pView) {
            slot->m_pScopeDoc = nullptr;
            slot->m_pScopeView = nullptr;
        }
    }
}

void CDeviceLink::SetTreeItem(int nSlot, TreeItemHandle hItem)
{
    if (IsSlotIndex(nSlot))
        Slot(nSlot).m_hTreeItem = hItem;
}

void CDeviceLink::ClearWindowLinks(CDeviceSocket& slot)
{
    slot.m_pOverviewDoc = nullptr;
    slot.m_pOverviewView = nullptr;
    slot.m_pPortDoc = nullptr;
    slot.m_pPortFormView = nullptr;
    slot.m_pScopeDoc = nullptr;
    slot.m_pScopeView = nullptr;
}

void CDeviceLink::MoveWindowLinks(CDeviceSocket& from, CDeviceSocket& to)
{
    to.m_pOverviewDoc = from.m_pOverviewDoc;
    to.m_pOverviewView = from.m_pOverviewView;
    to.m_pPortDoc = from.m_pPortDoc;
    to.m_pPortFormView = from.m_pPortFormView;
    to.m_pScopeDoc = from.m_pScopeDoc;
    to.m_pScopeView = from.m_pScopeView;
    ClearWindowLinks(from);
}

void CDeviceLink::ReleaseSlot(int nSlot)
{
    if (!IsSlotIndex(nSlot))
        return;
    CDeviceSocket& slot = Slot(nSlot);
    slot.Close();
    m_pollTimers.Stop(nSlot);
    slot.m_bConnected = 0;
    slot.m_dwLastRecv = 0;
    slot.m_nSlot = -1;
    // The windows stay open, showing that their device is gone; the links
    // are cleared first, so nothing they do now can reach the slot.
    IPortSink* pPort = slot.m_pPortFormView;
    IScopeSink* pScope = slot.m_pScopeView;
    ClearWindowLinks(slot);
    if (pPort) {
        std::memset(slot.m_portStatus, 0xFF, sizeof slot.m_portStatus);
        pPort->OnDeviceGone();
    }
    if (pScope)
        pScope->OnDeviceGone();
}

bool CDeviceLink::RemoveLostDevice(int nSlot)
{
    if (!IsSlotIndex(nSlot) || Slot(nSlot).m_bConnected)
        return false;
    CDeviceSocket& slot = Slot(nSlot);
    if (slot.IsInUse() && slot.m_bIdentified) {
        Announce(DeviceEventKind::Removed, nSlot);
        if (m_pGroupTree && slot.m_hTreeItem)
            m_pGroupTree->RemoveDevice(LocalDeviceKey(nSlot));
        if (slot.m_pOverviewView)
            slot.m_pOverviewView->DeleteFirstItemWithMac(MacText(slot.m_info));
    }
    ReleaseSlot(nSlot);
    return true;
}

void CDeviceLink::AnnounceCommand(int nSlot, const QString& strWhat)
{
    if (IsSlotIndex(nSlot) && Slot(nSlot).IsInUse())
        Announce(DeviceEventKind::Command, nSlot, [&](DeviceEvent& event) { event.reason = strWhat; });
}

QDateTime CDeviceLink::LostSince(int nSlot) const
{
    // Tick 0: the slot never saw its device go.
    if (!IsSlotIndex(nSlot) || Slot(nSlot).m_bConnected || !Slot(nSlot).IsInUse() || Slot(nSlot).m_dwLostTick == 0)
        return {};
    return m_now().addMSecs(-qint64(m_tick() - Slot(nSlot).m_dwLostTick));
}
