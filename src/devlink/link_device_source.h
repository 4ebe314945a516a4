// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The local link as a device source: its slots in use are the devices, a
// key stands for a slot, and the operations are the link's commands. The
// link owns one for its whole life.

#include "devlink/device_source.h"

class CDeviceLink;
class CDeviceSocket;

class CLinkDeviceSource final : public IDeviceSource {
public:
    explicit CLinkDeviceSource(CDeviceLink& link);

    bool Offers(SourceCapability capability) const override;
    CDeviceSourceNotifier& Notifier() override { return m_notifier; }

    std::vector<DeviceKey> Devices() const override;
    std::optional<SourceDevice> Device(DeviceKey key) const override;
    const DeviceInfo* InfoOf(DeviceKey key) const override;
    DeviceKey FindByMac(const QByteArray& macText) const override;
    const PortConfig* PortConfigOf(DeviceKey key, int nRow) const override;
    std::uint8_t PortDemonStatus(DeviceKey key, int nRow) const override;

    void SetGroupTree(IGroupTreeSink* pTree) override;
    void SetTreeItem(DeviceKey key, TreeItemHandle hItem) override;
    TreeItemHandle TreeItem(DeviceKey key) const override;
    CGroupDocTable& GroupDocs() override;
    void AttachOverview(DeviceKey key, IDeviceDocument* pDoc, IOverviewSink* pView) override;
    void AttachPortWindow(DeviceKey key, IDeviceDocument* pDoc, IPortSink* pView) override;
    void AttachScopeWindow(DeviceKey key, IDeviceDocument* pDoc, IScopeSink* pView) override;
    void DetachOverview(const IDeviceDocument* pDoc, const IOverviewSink* pView) override;
    void DetachPortWindow(const IPortSink* pView) override;
    void DetachScopeWindow(const IScopeSink* pView) override;
    IPortSink* PortView(DeviceKey key) const override;
    IDeviceDocument* PortDoc(DeviceKey key) const override;
    IScopeSink* ScopeView(DeviceKey key) const override;
    IDeviceDocument* ScopeDoc(DeviceKey key) const override;

    void StartMonitor(DeviceKey key) override;
    void StartScope(DeviceKey key, int nPort) override;
    void Stop(DeviceKey key, int nPort) override;
    void ResetCount(DeviceKey key, int nPort, ResetDone done) override;
    void AnnounceCommand(DeviceKey key, const QString& strWhat) override;
    bool RemoveLostDevice(DeviceKey key) override;

private:
    // The slot in use the key names; -1 when none.
    int SlotOf(DeviceKey key) const;
    const CDeviceSocket* UsedSlot(DeviceKey key) const;

    CDeviceLink& m_link;
    CDeviceSourceNotifier m_notifier;
};
