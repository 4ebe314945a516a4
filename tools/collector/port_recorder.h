// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Stands in for a device's port window: keeps the last status report of each
// port, with 64-bit totals of its counters, for the metrics. The collector
// attaches recorder i to slot i; the device link feeds it through the port
// window's interfaces.

#include "devlink/window_sinks.h"
#include "exposition.h"

#include <array>
#include <functional>

class CPortRecorder final : public IPortSink, public IDeviceDocument {
public:
    // Unbinds the recorder from its slot (called back by CloseDocument).
    void SetCloseHandler(std::function<void()> onClose) { m_onClose = std::move(onClose); }
    // Forgets everything: a fresh device.
    void Reset();
    // Takes over another recorder's ports and times (a device that came back
    // in another slot); the other one is reset.
    void TakeOver(CPortRecorder& other);

    void NoteSeen(qint64 msSinceEpoch);
    // The identity of the slot the recorder is bound to. Its starting time is
    // read with every report, so a report right behind a new identity
    // already sees a restarted device.
    void SetIdentity(const DeviceInfo* pInfo) { m_pInfo = pInfo; }
    qint64 LastSeenMs() const { return m_nLastSeenMs; }
    // A Reset Count went to the port (1-based): its totals start again.
    void NoteResetCount(int nPort);
    const PortSample* Ports() const { return m_ports.data(); }

    // The connection that was sent the monitor start; 0: none.
    std::uint32_t m_dwMonitoredConnection = 0;

    PortMask UpdatePortStatuses(std::span<const PortReport> reports) override;
    void SetDevice(DeviceKey) override {}
    void RefillPorts() override {}
    // The link's way of saying the connection was lost: no status is known.
    void SetAllPortImages(int) override;
    bool IsLogging() const override { return false; }
    void AppendLogText(const QByteArray&) override {}
    void WriteLogConfig() override {}
    // The slot was freed with the recorder bound (the link has dropped it).
    void OnDeviceGone() override { Reset(); }
    void CloseDocument() override;

private:
    std::array<PortSample, kMaxPorts> m_ports{};
    std::array<CPortCounterTotals, kMaxPorts> m_totals{};
    const DeviceInfo* m_pInfo = nullptr;
    qint64 m_nLastSeenMs = 0;
    std::function<void()> m_onClose;
};
