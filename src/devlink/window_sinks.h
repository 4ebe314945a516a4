// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device link reaches the windows that show a device only through these
// interfaces; the window classes implement them and tests record the calls.

#include "devlink/device_key.h"
#include "devlink/port_report.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <span>

// A document the link may close (the framework's document close).
class IDeviceDocument {
public:
    virtual ~IDeviceDocument() = default;
    virtual void CloseDocument() = 0;
};

// A group overview's list view.
class IOverviewSink {
public:
    virtual ~IOverviewSink() = default;
    // Replaces the device's item in place (matched by MAC text) or appends it.
    virtual void InsertDevice(bool bAppend, DeviceKey key) = 0;
    // Handler of the posted active-ports message; nColumn is the list column.
    virtual void OnActivePortsChanged(int nColumn, DeviceKey key) = 0;
    virtual int ItemCount() const = 0;
    // Deletes the first item whose MAC column equals the text, byte for byte.
    virtual void DeleteFirstItemWithMac(const QByteArray& macText) = 0;
    // Sets the image of every item whose MAC column equals the text.
    virtual void SetImageForMac(const QByteArray& macText, int nImage) = 0;
};

// The port window's form view.
class IPortSink {
public:
    virtual ~IPortSink() = default;
    // The status reports of one receive, in the order they came. Returns
    // the ports the window shows and so took the status of; the link then
    // keeps it as the port's known status. A port reported twice in the run
    // compares its second report with its first.
    virtual PortMask UpdatePortStatuses(std::span<const PortReport> reports) = 0;
    // The device the window shows from now on (a device that came back in
    // another slot keeps its window).
    virtual void SetDevice(DeviceKey key) = 0;
    virtual void RefillPorts() = 0;
    // Every row of both port lists gets the image.
    virtual void SetAllPortImages(int nImage) = 0;
    virtual bool IsLogging() const = 0;
    // Appends text to the running demon log, as one write.
    virtual void AppendLogText(const QByteArray& text) = 0;
    virtual void WriteLogConfig() = 0;
    // The device was dropped while the window stays open: it no longer
    // names a device and shows no status (its lamps "unknown").
    virtual void OnDeviceGone() = 0;
    // A Reset Count went to the device's port (0xFF: all ports), from
    // whichever window sent it.
    virtual void OnResetCountSent(int nPort) { (void)nPort; }
};

// The DataScope view.
class IScopeSink {
public:
    virtual ~IScopeSink() = default;
    // One ScopeRecord (8-byte head, then data) and the data length the frame holds.
    virtual void AppendRecord(const std::uint8_t* record, int nDataLength) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void SetDevice(DeviceKey key) = 0;
    // The device was dropped while the window stays open: the view stops
    // and no longer names a device, so nothing reaches a later one there.
    virtual void OnDeviceGone() = 0;
    // The time stamp for a pair of records the console makes up (a Tx and
    // an Rx one of this length and speed code): both then stand one above
    // the other, after everything the window shows.
    virtual std::uint32_t StackedRecordTime(int nDataLength, std::uint8_t speedCode) const = 0;
    // The source could not start the records (a broker that does not let
    // this user lease the port): the view stops and says why.
    virtual void OnScopeRefused(const QString& strReason) { (void)strReason; }
};

// Opaque handle of a node in the group tree; null when none.
using TreeItemHandle = const void*;

class IGroupTreeSink {
public:
    virtual ~IGroupTreeSink() = default;
    virtual void AddDevice(DeviceKey key) = 0;
    virtual void RemoveDevice(DeviceKey key) = 0;
    virtual void MarkDisconnected(DeviceKey key) = 0;
    // Deletes the device's node only; its group node stays.
    virtual void DeleteDeviceNode(DeviceKey key) = 0;
};
