// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device source that is not the link: devices of several collectors,
// set up and changed by the test, calling the attached windows as a
// source does. Windows shown this fleet prove they know only the interface.

#include "devlink/device_windows.h"

#include <map>
#include <vector>

class CFakeDeviceSource final : public CWindowedDeviceSource {
public:
    struct Entry {
        SourceDevice shown;
        PortConfig ports[kMaxPorts]{};
        std::uint8_t portStatus[kMaxPorts];
        DeviceWindows windows;
    };
    // What the operations were asked, in order ("reset 3 2", "scope 3 1", ...: key, port).
    std::vector<std::string> m_calls;
    // The answer a reset gets; done unless the test sets a refusal.
    ResetResult m_resetAnswer{true, {}};

    // Adds a device (keys from 1000 up, never a slot's) and tells the tree.
    DeviceKey Add(const DeviceInfo& info, const QString& strCollector, SourceDeviceState state);
    // Every device of the collector goes to the state; each is told as a loss.
    void SetCollectorState(const QString& strCollector, SourceDeviceState state);
    void ReportPort(DeviceKey key, const PortReport& report);
    Entry* Find(DeviceKey key);

    bool Offers(SourceCapability) const override { return false; }
    CDeviceSourceNotifier& Notifier() override { return m_notifier; }
    std::vector<DeviceKey> Devices() const override;
    std::optional<SourceDevice> Device(DeviceKey key) const override;
    const DeviceInfo* InfoOf(DeviceKey key) const override;
    DeviceKey FindByMac(const QByteArray& macText) const override;
    const PortConfig* PortConfigOf(DeviceKey key, int nRow) const override;
    std::uint8_t PortDemonStatus(DeviceKey key, int nRow) const override;
    void SetGroupTree(IGroupTreeSink* pTree) override { m_pTree = pTree; }
    CGroupDocTable& GroupDocs() override { return m_groupDocs; }
    void StartMonitor(DeviceKey key) override;
    void StartScope(DeviceKey key, int nPort) override;
    void Stop(DeviceKey key, int nPort) override;
    void ResetCount(DeviceKey key, int nPort, ResetDone done) override;
    void AnnounceCommand(DeviceKey key, const QString& strWhat) override;
    bool RemoveLostDevice(DeviceKey) override { return false; }

private:
    const Entry* Find(DeviceKey key) const;
    const DeviceWindows* WindowsOf(DeviceKey key) const override;
    void Tell(DeviceEventKind kind, const Entry& device);
    void Record(const char* szWhat, DeviceKey key, int nPort);

    std::map<std::uint64_t, Entry> m_devices;
    std::uint64_t m_nNextKey = 1000;
    IGroupTreeSink* m_pTree = nullptr;
    CGroupDocTable m_groupDocs;
    CDeviceSourceNotifier m_notifier;
};
