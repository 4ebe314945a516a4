// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The collector: the console's device link without windows. It accepts and
// supervises devices as the console does, binds a port recorder to every
// identified device, optionally starts port monitoring, and samples the
// slots for the metrics page.

#include "devlink/device_link.h"
#include "exposition.h"
#include "log_prompter.h"
#include "monitor_mode.h"
#include "port_recorder.h"
#include "refusal_log.h"

#include <QObject>
#include <QTimer>
#include <vector>

// Auto Delete and the accept list as the settings say; the collector has no
// windows to resume.
class CCollectorPreferences final : public ILinkPreferences {
public:
    bool AutoDelete() const override;
    QString AcceptDevicesFrom() const override;
    bool AutoSendaric() const override { return false; }
    bool AutoDataScope() const override { return false; }
};

class CCollectorCore : public QObject, private IGroupTreeSink {
    Q_OBJECT
public:
    explicit CCollectorCore(MonitorMode monitor, LinkTimings timings = {}, int nSlots = kSlotCount,
                            CRefusalLog::Write refusalLog = {}, QObject* parent = nullptr);
    ~CCollectorCore() override;

    // Listens for devices (0: any free port) and starts the supervision.
    bool Listen(quint16 port);
    const ListenResult& GetListenResult() const { return m_link.GetListenResult(); }
    // Closes every device connection (the end of the run).
    void CloseAll();

    // Sends the device Reset Count for the port (1-based), so that the port's
    // totals start again instead of counting a wrap.
    void ResetPortCounts(int nSlot, int nPort);

    // The slots as metrics; points into this object until the next event.
    void Sample(FleetSample& out);

    // A device of an earlier run, kept as lost (see CDeviceLink::KeepLostDevice)
    // with the time it was last seen. The slot, or -1.
    int RestoreLostDevice(const DeviceInfo& info, qint64 lastSeenMs, std::uint32_t dwLostForMs);
    // When the slot's device last sent data; 0: never.
    qint64 LastSeenMs(int nSlot);

    CDeviceLink& Link() { return m_link; }
    const CDeviceLink& Link() const { return m_link; }

Q_SIGNALS:
    // The link dropped a lost device ("Auto Delete", or its slot was taken).
    void DeviceRemoved(const QByteArray& mac);

private:
    void AddDevice(DeviceKey key) override;
    void RemoveDevice(DeviceKey key) override;
    void MarkDisconnected(DeviceKey) override {}
    void DeleteDeviceNode(DeviceKey) override {}

    // The only code that writes a slot's port window links.
    void BindRecorder(int nSlot);
    void UnbindRecorder(int nSlot);
    // Notes when each connected device last sent data.
    void NoteActivity();
    void NoteSlotActivity(int nSlot, std::uint32_t tick, qint64 nowMs);

    MonitorMode m_monitor;
    CLogPrompter m_prompter;
    CCollectorPreferences m_preferences;
    CDeviceLink m_link;
    std::vector<CPortRecorder> m_recorders;
    CRefusalLog m_refusals;
    QTimer m_activityTimer;
};
