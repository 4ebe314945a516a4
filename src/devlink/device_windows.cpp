// SPDX-License-Identifier: GPL-3.0-or-later
#include "devlink/device_windows.h"

namespace {

template <class TSink>
bool DetachWindow(IDeviceDocument*& pDoc, TSink*& pView, const TSink* pClosing)
{
    // Without the null test a null pClosing would equal an empty pView and report a detach that
    // never happened.
    if (!pClosing || pView != pClosing)
        return false;
    pDoc = nullptr;
    pView = nullptr;
    return true;
}

// The field of the device's windows; empty when the device is not known.
template <class T>
T FieldOf(const DeviceWindows* pWindows, T DeviceWindows::*pField)
{
    // T{} is a null pointer for pointer fields, so an unknown device reads the same as one without
    // a window.
    return pWindows ? pWindows->*pField : T{};
}

} // namespace

void DeviceWindows::ClearOverview()
{
    pOverviewDoc = nullptr;
    pOverview = nullptr;
}

bool DeviceWindows::DetachOverview(const IDeviceDocument* pDoc, const IOverviewSink* pView)
{
    // Either match is enough, so a closing document can pass a null view and still be found. Each
    // null test keeps a null argument from matching an empty link.
    if (!(pView && pOverview == pView) && !(pDoc && pOverviewDoc == pDoc))
        return false;
    // Both links go together even when only one matched, so no half-attached overview remains.
    ClearOverview();
    return true;
}

bool DeviceWindows::DetachPort(const IPortSink* pView)
{
    // Only the view is compared; the document link is cleared along with it.
    return DetachWindow(pPortDoc, pPort, pView);
}

bool DeviceWindows::DetachScope(const IScopeSink* pView)
{
    return DetachWindow(pScopeDoc, pScope, pView);
}

// The derived source supplies the one lookup, WindowsOf; its null for an unknown key is passed on,
// and callers must test for it.
DeviceWindows* CWindowedDeviceSource::MutableWindowsOf(DeviceKey key)
{
    // The entry itself is not const: only the lookup is shared with the const side.
    return const_cast<DeviceWindows*>(WindowsOf(key));
}

void CWindowedDeviceSource::ForEachWindows(const std::function<void(DeviceWindows&)>& visit)
{
    // Devices() returns its keys by value, so the loop walks a snapshot; a key that no longer has
    // an entry is skipped.
    for (const DeviceKey key : Devices()) {
        if (DeviceWindows* pWindows = MutableWindowsOf(key))
            visit(*pWindows);
    }
}

void CWindowedDeviceSource::SetTreeItem(DeviceKey key, TreeItemHandle hItem)
{
    // An unknown key is ignored without notice, here and in the attach calls below.
    if (DeviceWindows* pWindows = MutableWindowsOf(key))
        pWindows->hTreeItem = hItem;
}

TreeItemHandle CWindowedDeviceSource::TreeItem(DeviceKey key) const
{
    return FieldOf(WindowsOf(key), &DeviceWindows::hTreeItem);
}

void CWindowedDeviceSource::AttachOverview(DeviceKey key, IDeviceDocument* pDoc, IOverviewSink* pView)
{
    if (DeviceWindows* pWindows = MutableWindowsOf(key)) {
        pWindows->pOverviewDoc = pDoc;
        pWindows->pOverview = pView;
    }
}

void CWindowedDeviceSource::AttachPortWindow(DeviceKey key, IDeviceDocument* pDoc, IPortSink* pView)
{
    // A new window replaces the old pair without telling it. When the old window detaches later,
    // its view no longer matches, so the newer links stay.
    if (DeviceWindows* pWindows = MutableWindowsOf(key)) {
        pWindows->pPortDoc = pDoc;
        pWindows->pPort = pView;
    }
}

void CWindowedDeviceSource::AttachScopeWindow(DeviceKey key, IDeviceDocument* pDoc, IScopeSink* pView)
{
    if (DeviceWindows* pWindows = MutableWindowsOf(key)) {
        pWindows->pScopeDoc = pDoc;
        pWindows->pScope = pView;
    }
}

void CWindowedDeviceSource::DetachOverview(const IDeviceDocument* pDoc, const IOverviewSink* pView)
{
    // No key is given, so every device is searched, and a view attached to several devices is
    // dropped from all of them. The visit runs before this call returns, which lets the lambda
    // capture by reference.
    ForEachWindows([&](DeviceWindows& windows) { windows.DetachOverview(pDoc, pView); });
}

void CWindowedDeviceSource::DetachPortWindow(const IPortSink* pView)
{
    ForEachWindows([&](DeviceWindows& windows) { windows.DetachPort(pView); });
}

void CWindowedDeviceSource::DetachScopeWindow(const IScopeSink* pView)
{
    ForEachWindows([&](DeviceWindows& windows) { windows.DetachScope(pView); });
}

IPortSink* CWindowedDeviceSource::PortView(DeviceKey key) const
{
    // Null means either an unknown device or no port window; the caller cannot tell which.
    return FieldOf(WindowsOf(key), &DeviceWindows::pPort);
}

IDeviceDocument* CWindowedDeviceSource::PortDoc(DeviceKey key) const
{
    return FieldOf(WindowsOf(key), &DeviceWindows::pPortDoc);
}

IScopeSink* CWindowedDeviceSource::ScopeView(DeviceKey key) const
{
    return FieldOf(WindowsOf(key), &DeviceWindows::pScope);
}

IDeviceDocument* CWindowedDeviceSource::ScopeDoc(DeviceKey key) const
{
    return FieldOf(WindowsOf(key), &DeviceWindows::pScopeDoc);
}
