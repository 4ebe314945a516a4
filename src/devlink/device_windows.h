// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows a source keeps per device (its group tree item and the
// overview, port and scope windows that show it) and the bookkeeping of
// IDeviceSource over them, for sources that keep one entry per device.

#include "devlink/device_source.h"

#include <functional>

struct DeviceWindows {
    TreeItemHandle hTreeItem = nullptr;
    IDeviceDocument* pOverviewDoc = nullptr;
    IOverviewSink* pOverview = nullptr;
    IDeviceDocument* pPortDoc = nullptr;
    IPortSink* pPort = nullptr;
    IDeviceDocument* pScopeDoc = nullptr;
    IScopeSink* pScope = nullptr;

    void ClearOverview();
    // Each clears the window when it is the closing one (a null argument
    // matches nothing) and tells whether it was.
    bool DetachOverview(const IDeviceDocument* pDoc, const IOverviewSink* pView);
    bool DetachPort(const IPortSink* pView);
    bool DetachScope(const IScopeSink* pView);
};

// A source whose devices each hold a DeviceWindows. A source with work of
// its own on an attach or detach overrides it and calls this one.
class CWindowedDeviceSource : public IDeviceSource {
public:
    void SetTreeItem(DeviceKey key, TreeItemHandle hItem) override;
    TreeItemHandle TreeItem(DeviceKey key) const override;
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

protected:
    // The device's windows; null when the key names no device.
    virtual const DeviceWindows* WindowsOf(DeviceKey key) const = 0;

private:
    DeviceWindows* MutableWindowsOf(DeviceKey key);
    // Calls visit with the windows of every device.
    void ForEachWindows(const std::function<void(DeviceWindows&)>& visit);
};
