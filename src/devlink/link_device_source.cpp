// SPDX-License-Identifier: GPL-3.0-or-later
#include "devlink/link_device_source.h"

#include "devlink/device_link.h"
#include "devlink/device_text.h"

#include <QTimer>

// Presents the slots of a device link as devices addressed by key, keeping no device data of its
// own. Calls that read a device go through SlotOf(), which also requires the slot to be in use.
// The window and most command calls hand the plain result of LocalSlotOf() to the link, whose own
// index checks decide about a key without a slot. In the other direction, the link's signals leave
// through m_notifier, with slot numbers turned into keys where needed.
CLinkDeviceSource::CLinkDeviceSource(CDeviceLink& link) : m_link(link)
{
    QObject::connect(&link, &CDeviceLink::DeviceEventOccurred, &m_notifier,
                     &CDeviceSourceNotifier::DeviceEventOccurred);
    // m_notifier is the context object, so the connection ends with it and the captured this is
    // not used afterwards.
    QObject::connect(&link, &CDeviceLink::ResetCountSent, &m_notifier,
                     [this](int nSlot, int nPort) { Q_EMIT m_notifier.ResetCountSent(LocalDeviceKey(nSlot), nPort); });
}

bool CLinkDeviceSource::Offers(SourceCapability capability) const
{
    switch (capability) {
    case SourceCapability::RemoveLost:
    case SourceCapability::Listen: return true;
    }
    return false;
}

int CLinkDeviceSource::SlotOf(DeviceKey key) const
{
    const int nSlot = LocalSlotOf(key, m_link.SlotCount());
    // A valid slot number is not enough: a free slot also gives -1, so a key kept after its device
    // was removed finds nothing.
    return nSlot >= 0 && m_link.Slot(nSlot).IsInUse() ? nSlot : -1;
}

const CDeviceSocket* CLinkDeviceSource::UsedSlot(DeviceKey key) const
{
    const int nSlot = SlotOf(key);
    return nSlot >= 0 ? &m_link.Slot(nSlot) : nullptr;
}

std::vector<DeviceKey> CLinkDeviceSource::Devices() const
{
    std::vector<DeviceKey> keys;
    for (int i = 0; i < m_link.SlotCount(); ++i) {
        // Being in use, not being connected, decides, so lost devices are listed too, in slot
        // order.
        if (m_link.Slot(i).IsInUse())
            keys.push_back(LocalDeviceKey(i));
    }
    return keys;
}

std::optional<SourceDevice> CLinkDeviceSource::Device(DeviceKey key) const
{
    const int nSlot = SlotOf(key);
    if (nSlot < 0)
        return std::nullopt;
    const CDeviceSocket& slot = m_link.Slot(nSlot);
    SourceDevice device;
    device.key = key;
    device.info = slot.Info();
    device.nActivePorts = slot.ActivePorts();
    device.state = slot.IsConnected() ? SourceDeviceState::Connected : SourceDeviceState::Lost;
    device.bIdentified = slot.IsIdentified();
    device.bAnnounced = m_link.IsAnnounced(nSlot);
    // The state can be Lost without a time: LostSince() returns a null QDateTime when no loss tick
    // was recorded.
    if (!slot.IsConnected())
        device.lostSince = m_link.LostSince(nSlot);
    return device;
}

const DeviceInfo* CLinkDeviceSource::InfoOf(DeviceKey key) const
{
    const CDeviceSocket* pSlot = UsedSlot(key);
    return pSlot ? &pSlot->Info() : nullptr;
}

DeviceKey CLinkDeviceSource::FindByMac(const QByteArray& macText) const
{
    for (int i = 0; i < m_link.SlotCount(); ++i) {
        const CDeviceSocket& slot = m_link.Slot(i);
        // The text must match MacText() exactly. The lowest matching slot wins, even if its device
        // is lost; with no match the caller gets a default key.
        if (slot.IsInUse() && slot.IsIdentified() && MacText(slot.Info()) == macText)
            return LocalDeviceKey(i);
    }
    return {};
}

const PortConfig* CLinkDeviceSource::PortConfigOf(DeviceKey key, int nRow) const
{
    const CDeviceSocket* pSlot = UsedSlot(key);
    return pSlot && nRow >= 0 && nRow < kMaxPorts ? &pSlot->PortConfigOf(nRow) : nullptr;
}

std::uint8_t CLinkDeviceSource::PortDemonStatus(DeviceKey key, int nRow) const
{
    const CDeviceSocket* pSlot = UsedSlot(key);
    // 0xFF stands for no status, the same value the link fills a slot's port statuses with when
    // its port window detaches.
    return pSlot && nRow >= 0 && nRow < kMaxPorts ? pSlot->PortDemonStatus(nRow) : std::uint8_t(0xFF);
}

void CLinkDeviceSource::SetGroupTree(IGroupTreeSink* pTree)
{
    m_link.SetGroupTree(pTree);
}

void CLinkDeviceSource::SetTreeItem(DeviceKey key, TreeItemHandle hItem)
{
    // Works on a slot that is not in use as well, whereas TreeItem() reads back only from one in
    // use.
    m_link.SetTreeItem(LocalSlotOf(key, m_link.SlotCount()), hItem);
}

TreeItemHandle CLinkDeviceSource::TreeItem(DeviceKey key) const
{
    const CDeviceSocket* pSlot = UsedSlot(key);
    return pSlot ? pSlot->TreeItem() : nullptr;
}

CGroupDocTable& CLinkDeviceSource::GroupDocs()
{
    return m_link.GroupDocs();
}

void CLinkDeviceSource::AttachOverview(DeviceKey key, IDeviceDocument* pDoc, IOverviewSink* pView)
{
    m_link.AttachOverview(LocalSlotOf(key, m_link.SlotCount()), pDoc, pView);
}

void CLinkDeviceSource::AttachPortWindow(DeviceKey key, IDeviceDocument* pDoc, IPortSink* pView)
{
    // Replaces the slot's earlier document and view without telling them, and resets the link's
    // record of reported statuses for the slot.
    m_link.AttachPortWindow(LocalSlotOf(key, m_link.SlotCount()), pDoc, pView);
}

void CLinkDeviceSource::AttachScopeWindow(DeviceKey key, IDeviceDocument* pDoc, IScopeSink* pView)
{
    m_link.AttachScopeWindow(LocalSlotOf(key, m_link.SlotCount()), pDoc, pView);
}

void CLinkDeviceSource::DetachOverview(const IDeviceDocument* pDoc, const IOverviewSink* pView)
{
    // No key is needed: the links can move to another slot, so the link searches all slots for the
    // pointers. A match on either the document or the view clears both.
    m_link.DetachOverview(pDoc, pView);
}

void CLinkDeviceSource::DetachPortWindow(const IPortSink* pView)
{
    m_link.DetachPortWindow(pView);
}

void CLinkDeviceSource::DetachScopeWindow(const IScopeSink* pView)
{
    m_link.DetachScopeWindow(pView);
}

IPortSink* CLinkDeviceSource::PortView(DeviceKey key) const
{
    const int nSlot = LocalSlotOf(key, m_link.SlotCount());
    // The slot need not be in use; releasing a slot clears its window links, so a freed one gives
    // nullptr anyway.
    return nSlot >= 0 ? m_link.Slot(nSlot).PortFormView() : nullptr;
}

IDeviceDocument* CLinkDeviceSource::PortDoc(DeviceKey key) const
{
    const int nSlot = LocalSlotOf(key, m_link.SlotCount());
    return nSlot >= 0 ? m_link.Slot(nSlot).PortDoc() : nullptr;
}

IScopeSink* CLinkDeviceSource::ScopeView(DeviceKey key) const
{
    const int nSlot = LocalSlotOf(key, m_link.SlotCount());
    return nSlot >= 0 ? m_link.Slot(nSlot).ScopeView() : nullptr;
}

IDeviceDocument* CLinkDeviceSource::ScopeDoc(DeviceKey key) const
{
    const int nSlot = LocalSlotOf(key, m_link.SlotCount());
    return nSlot >= 0 ? m_link.Slot(nSlot).ScopeDoc() : nullptr;
}

void CLinkDeviceSource::StartMonitor(DeviceKey key)
{
    m_link.SendCommand(CMD_MONITOR_START, kAllPorts, LocalSlotOf(key, m_link.SlotCount()));
}

void CLinkDeviceSource::StartScope(DeviceKey key, int nPort)
{
    m_link.SendCommand(CMD_SCOPE_START, nPort, LocalSlotOf(key, m_link.SlotCount()));
}

void CLinkDeviceSource::Stop(DeviceKey key, int nPort)
{
    m_link.SendCommand(CMD_STOP, nPort, LocalSlotOf(key, m_link.SlotCount()));
}

void CLinkDeviceSource::ResetCount(DeviceKey key, int nPort, ResetDone done)
{
    const int nSlot = SlotOf(key);
    ResetResult result;
    if (nSlot >= 0 && m_link.Slot(nSlot).IsConnected()) {
        m_link.SendCommand(CMD_RESET_COUNT, nPort, nSlot);
        // Done means that the command was handed to the link, not that the device has confirmed
        // it; ResetCountSent is a separate signal.
        result.bDone = true;
    } else {
        result.strRefusal = QStringLiteral("The device is not connected.");
    }
    // The zero timer runs the callback from the event loop, after this call has returned, for a
    // refusal as well as a success. If m_notifier is destroyed first, the callback is dropped; an
    // empty one is skipped.
    if (done)
        QTimer::singleShot(0, &m_notifier, [done = std::move(done), result] { done(result); });
}

void CLinkDeviceSource::AnnounceCommand(DeviceKey key, const QString& strWhat)
{
    // Only reports the command as an event, and only for a slot in use; the command itself is sent
    // separately.
    m_link.AnnounceCommand(LocalSlotOf(key, m_link.SlotCount()), strWhat);
}

bool CLinkDeviceSource::RemoveLostDevice(DeviceKey key)
{
    // False for a connected device or an invalid slot. Otherwise the slot is released, and open
    // port and scope windows are told that their device is gone.
    return m_link.RemoveLostDevice(LocalSlotOf(key, m_link.SlotCount()));
}
