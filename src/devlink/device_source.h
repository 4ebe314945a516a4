// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything the windows know of the devices they show, from whichever side
// feeds them: the local link (devices that report to this console) or a
// fleet broker (devices of many collectors). Windows and models hold an
// IDeviceSource& and DeviceKeys; none of them knows which source it has.

#include "devlink/device_events.h"
#include "devlink/device_key.h"
#include "devlink/group_docs.h"
#include "devlink/window_sinks.h"
#include "devlink/wire.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

enum class SourceDeviceState {
    Connected,
    Lost,             // its connection to its collector (or to this console) is gone
    CollectorOffline, // its collector left the broker: the device's own state is not known
};

// A device as a source hands it out: a copy, valid until the next event.
struct SourceDevice {
    DeviceKey key;
    // Name, group, location, IP, MAC, model, port count and starting time,
    // byte for byte as the device sent them.
    DeviceInfo info{};
    int nActivePorts = 0;
    SourceDeviceState state = SourceDeviceState::Lost;
    // Its identity belongs to its present connection (the local link keeps a
    // slot's earlier identity until the new connection names itself).
    bool bIdentified = false;
    // Its identity has been handled: it is in the group tree and its arrival told.
    bool bAnnounced = false;
    // When it was lost; invalid while connected or when not known.
    QDateTime lostSince;
    // The collector it comes from; empty for the local link.
    QString strCollector;

    bool IsConnected() const { return state == SourceDeviceState::Connected; }
};

// The answer to a Reset Count: done, or refused with the reason to show.
struct ResetResult {
    bool bDone = false;
    QString strRefusal;
};
using ResetDone = std::function<void(const ResetResult&)>;

// What a source offers beyond showing devices and resetting counters.
enum class SourceCapability : unsigned {
    RemoveLost = 1u << 0, // drops lost devices from the lists (Refresh Group Tree, Remove)
    Listen = 1u << 1,     // devices report to this console (listening port, accept list)
};

// The source's changes, told directly from inside its handling: an observer
// only records and must not run a nested event loop.
class CDeviceSourceNotifier final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether PortReported has a receiver now; a source that reports often
    // asks once per batch and leaves the signal out when nobody listens.
    bool IsPortReportObserved() const
    {
        static const QMetaMethod portReported = QMetaMethod::fromSignal(&CDeviceSourceNotifier::PortReported);
        return isSignalConnected(portReported);
    }

Q_SIGNALS:
    // event.key names the device (invalid for a refusal, which has none).
    void DeviceEventOccurred(const DeviceEvent& event);
    // A port status report of a device whose ports are watched, after its
    // port window took it.
    void PortReported(DeviceKey key, const PortReport& report);
    // A Reset Count went to the device's port (0xFF: all ports).
    void ResetCountSent(DeviceKey key, int nPort);
};

class IDeviceSource {
public:
    virtual ~IDeviceSource() = default;

    virtual bool Offers(SourceCapability capability) const = 0;
    virtual CDeviceSourceNotifier& Notifier() = 0;

    // Every device the source holds, in a stable order (the local link: slot order).
    virtual std::vector<DeviceKey> Devices() const = 0;
    virtual std::optional<SourceDevice> Device(DeviceKey key) const = 0;
    // The device's identity without a copy, for paths taken per report;
    // null when the key names no device. Valid until the source's next event.
    virtual const DeviceInfo* InfoOf(DeviceKey key) const = 0;
    // The first identified device with the MAC text; invalid when none.
    virtual DeviceKey FindByMac(const QByteArray& macText) const = 0;
    // Configuration of port row nRow (0-based) of the device; null when
    // the device or the row is not known.
    virtual const PortConfig* PortConfigOf(DeviceKey key, int nRow) const = 0;
    // The demon status the device's port window last took for row nRow (0xFF: not known).
    virtual std::uint8_t PortDemonStatus(DeviceKey key, int nRow) const = 0;

    // The windows that show devices attach when they open and detach when
    // they close; the source calls them from then on. A device whose
    // source drops it tells its port and scope views OnDeviceGone.
    virtual void SetGroupTree(IGroupTreeSink* pTree) = 0;
    virtual void SetTreeItem(DeviceKey key, TreeItemHandle hItem) = 0;
    virtual TreeItemHandle TreeItem(DeviceKey key) const = 0;
    virtual CGroupDocTable& GroupDocs() = 0;
    virtual void AttachOverview(DeviceKey key, IDeviceDocument* pDoc, IOverviewSink* pView) = 0;
    virtual void AttachPortWindow(DeviceKey key, IDeviceDocument* pDoc, IPortSink* pView) = 0;
    virtual void AttachScopeWindow(DeviceKey key, IDeviceDocument* pDoc, IScopeSink* pView) = 0;
    virtual void DetachOverview(const IDeviceDocument* pDoc, const IOverviewSink* pView) = 0;
    virtual void DetachPortWindow(const IPortSink* pView) = 0;
    virtual void DetachScopeWindow(const IScopeSink* pView) = 0;
    // The windows attached to the device; null when none.
    virtual IPortSink* PortView(DeviceKey key) const = 0;
    virtual IDeviceDocument* PortDoc(DeviceKey key) const = 0;
    virtual IScopeSink* ScopeView(DeviceKey key) const = 0;
    virtual IDeviceDocument* ScopeDoc(DeviceKey key) const = 0;

    // The device's port status reports (all ports) start, and stop.
    virtual void StartMonitor(DeviceKey key) = 0;
    // The port's DataScope records start; Stop ends monitor and scope of
    // the port (0xFF: every port).
    virtual void StartScope(DeviceKey key, int nPort) = 0;
    virtual void Stop(DeviceKey key, int nPort) = 0;
    // Resets the port's counters; done is called later, from the event
    // loop, with the outcome (a broker may refuse: "not authorised").
    virtual void ResetCount(DeviceKey key, int nPort, ResetDone done) = 0;
    // A command the user gave to the device, for the event history.
    virtual void AnnounceCommand(DeviceKey key, const QString& strWhat) = 0;
    // SourceCapability::RemoveLost: drops a lost device from every list;
    // false for a connected device or a source without the capability.
    virtual bool RemoveLostDevice(DeviceKey key) = 0;
};
