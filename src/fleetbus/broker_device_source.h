// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fleet on a broker as a device source: every device of every collector
// (no table limit), each marked with its collector, "collector offline"
// while its collector's last will stands. Reset Count goes as a request and
// its refusal comes back as the broker or the collector gave it; a DataScope
// runs through a lease; what only the local link can do is not offered.

#include "broker_fleet.h"
#include "devlink/device_windows.h"

#include <map>
#include <memory>

class CBrokerDeviceSource final : public CWindowedDeviceSource {
public:
    // The fleet outlives the source (the source releases its leases on it).
    explicit CBrokerDeviceSource(CBrokerFleet& fleet);
    ~CBrokerDeviceSource() override;

    bool Offers(SourceCapability capability) const override;
    CDeviceSourceNotifier& Notifier() override { return m_notifier; }

    std::vector<DeviceKey> Devices() const override;
    std::optional<SourceDevice> Device(DeviceKey key) const override;
    const DeviceInfo* InfoOf(DeviceKey key) const override;
    DeviceKey FindByMac(const QByteArray& macText) const override;
    const PortConfig* PortConfigOf(DeviceKey key, int nRow) const override;
    std::uint8_t PortDemonStatus(DeviceKey key, int nRow) const override;

    void SetGroupTree(IGroupTreeSink* pTree) override { m_pTree = pTree; }
    CGroupDocTable& GroupDocs() override { return m_groupDocs; }
    void AttachPortWindow(DeviceKey key, IDeviceDocument* pDoc, IPortSink* pView) override;
    void DetachScopeWindow(const IScopeSink* pView) override;

    // The collectors report every port all the time: nothing to start.
    void StartMonitor(DeviceKey) override {}
    void StartScope(DeviceKey key, int nPort) override;
    void Stop(DeviceKey key, int nPort) override;
    void ResetCount(DeviceKey key, int nPort, ResetDone done) override;
    void AnnounceCommand(DeviceKey key, const QString& strWhat) override;
    bool RemoveLostDevice(DeviceKey) override { return false; }

private:
    struct Known {
        FleetDeviceKey fleetKey;
        // As the collector last told them, and the records made from them
        // (made again only when they change: ports report far more often).
        FleetDeviceInfo told;
        std::vector<FleetPortSettings> toldPorts; // by row
        DeviceInfo info{};
        int nActivePorts = 0;
        SourceDeviceState state = SourceDeviceState::Connected;
        QDateTime lostSince;
        std::vector<PortConfig> ports;    // by row
        std::vector<std::uint8_t> demon;  // by row; 0xFF: not known
        std::vector<PortTotals> counters; // by row, as last handed to the port window
        DeviceWindows windows;
        int nScopePort = 0; // the port leased for the scope; 0: none
    };
    struct PendingReset;

    void OnFleetChanged(const FleetChanges& changes);
    void Update(const FleetDeviceKey& fleetKey);
    void UpdatePorts(DeviceKey key, Known& known, const FleetDevice& device);
    void Remove(const FleetDeviceKey& fleetKey);
    void OnScopeRecords(const FleetPortKey& port, const QByteArray& records);
    void OnScopeRefused(const FleetPortKey& port, const QString& strReason);
    void OnResetAnswered(quint64 nRequest, const FleetPortKey& port, bool bDone, const QString& strReason);
    void ReleaseScope(Known& known);
    // The overview that shows the device: its own, else its group's.
    IOverviewSink* OverviewOf(const Known& known);
    DeviceEvent EventOf(DeviceKey key, const Known& known, DeviceEventKind kind) const;
    Known* Find(DeviceKey key);
    const Known* Find(DeviceKey key) const;
    const DeviceWindows* WindowsOf(DeviceKey key) const override;

    CBrokerFleet& m_fleet;
    CDeviceSourceNotifier m_notifier;
    std::map<DeviceKey, Known> m_devices; // in the order they came
    QHash<FleetDeviceKey, DeviceKey> m_keys;
    std::uint64_t m_nNextKey = 1;
    CGroupDocTable m_groupDocs;
    IGroupTreeSink* m_pTree = nullptr;
    std::map<quint64, std::shared_ptr<PendingReset>> m_resets; // by request
};
