// SPDX-License-Identifier: GPL-3.0-or-later
#include "registry_keeper.h"

#include "settings/history_setting.h"
#include "store/device_event_record.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

namespace {

// Mirrors the collector's live device state into the device store and brings it back at the next
// start. Device events arrive through the link's signal: each one that converts to a stored event
// is recorded, and those that change a device's state also rewrite its record from its slot. One
// timer refreshes the last-seen times of connected devices, another drops old events. Restore runs
// before listening and feeds the stored records back into the core as lost devices.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// When the device was lost: a device still connected when the last run
// ended counts as lost when it was last seen.
qint64 LostAt(const RegistryDevice& device, qint64 nowMs)
{
    // The stored loss time counts only for a device recorded as not connected. The result is
    // capped at nowMs in case the clock was set back, and a record without a usable time counts as
    // lost right now.
    const qint64 at = device.bConnected || device.lostSinceMs <= 0 ? device.lastSeenMs : device.lostSinceMs;
    return at > 0 ? std::min(at, nowMs) : nowMs;
}

} // namespace

// Core and store are kept by reference and used from signals and timers, so both must outlive the
// keeper. The log is called without a test, so it must hold a function.
CRegistryKeeper::CRegistryKeeper(CCollectorCore& core, CDeviceStore& store, Log log, Periods periods)
    : m_core(core), m_store(store), m_log(std::move(log))
{
    connect(&core.Link(), &CDeviceLink::DeviceEventOccurred, this, &CRegistryKeeper::OnDeviceEvent);
    // A device removed from the core leaves the store too, or the next Restore would bring it
    // back.
    connect(&core, &CCollectorCore::DeviceRemoved, this, [this](const QByteArray& mac) { m_store.ForgetDevice(mac); });
    connect(&store, &CDeviceStore::WriteFailed, this, [this](const QString& reason) {
        m_log(QStringLiteral("tavimoor-collector: cannot write the %1; kept in memory and tried again").arg(reason));
    });
    connect(&store, &CDeviceStore::WriteRecovered, this,
            [this] { m_log(QStringLiteral("tavimoor-collector: the device store is written again")); });
    m_saveTimer.setInterval(periods.nSaveSeenMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &CRegistryKeeper::SaveConnectedDevices);
    m_saveTimer.start();
    m_pruneTimer.setInterval(periods.nPruneMs);
    connect(&m_pruneTimer, &QTimer::timeout, this, &CRegistryKeeper::PruneEvents);
    m_pruneTimer.start();
}

void CRegistryKeeper::Restore(bool bAutoDelete, qint64 nowMs)
{
    // Applies the retention at once instead of waiting for the first tick of the prune timer.
    PruneEvents();
    std::vector<RegistryDevice> devices;
    QString error;
    if (!m_store.LoadDevices(devices, error)) {
        m_log(QStringLiteral("tavimoor-collector: cannot read the %1; the devices of the last run are not shown")
                  .arg(error));
        return;
    }
    if (bAutoDelete) {
        for (const RegistryDevice& device : devices)
            m_store.ForgetDevice(device.mac);
        if (!devices.empty())
            m_log(QStringLiteral("tavimoor-collector: Auto Delete is on: %1 devices of the last run are dropped")
                      .arg(devices.size()));
        return;
    }
    // The latest losses go first because the core can run out of slots, and then the devices lost
    // longest ago are the ones dropped.
    std::stable_sort(devices.begin(), devices.end(), [nowMs](const RegistryDevice& a, const RegistryDevice& b) {
        return LostAt(a, nowMs) > LostAt(b, nowMs);
    });
    int nKept = 0;
    int nDropped = 0;
    for (RegistryDevice& device : devices) {
        const std::optional<DeviceInfo> info = DeviceInfoOf(device);
        const qint64 lostAt = LostAt(device, nowMs);
        // Capped at 2147483647 ms, about 24.8 days: a device lost 30 days ago gives 2592000000 and
        // is handed over as the cap.
        const auto dwLostFor = std::uint32_t(std::clamp<qint64>(nowMs - lostAt, 0, std::numeric_limits<qint32>::max()));
        if (!info || m_core.RestoreLostDevice(*info, device.lastSeenMs, dwLostFor) < 0) {
            m_store.ForgetDevice(device.mac);
            ++nDropped;
            continue;
        }
        ++nKept;
        // The record still says connected from the last run; it is rewritten to match the lost
        // state just restored.
        if (device.bConnected) {
            device.bConnected = false;
            device.lostSinceMs = lostAt;
            m_store.SaveDevice(device);
        }
    }
    if (nKept > 0 || nDropped > 0)
        m_log(QStringLiteral("tavimoor-collector: %1 devices of the last run are shown as lost until they return"
                             "%2 (%3)")
                  .arg(nKept)
                  .arg(nDropped > 0 ? QStringLiteral("; %1 did not fit in the slots or were unreadable and are "
                                                     "dropped")
                                          .arg(nDropped)
                                    : QString(),
                       m_store.Path()));
}

void CRegistryKeeper::OnDeviceEvent(const DeviceEvent& event)
{
    if (const std::optional<StoredEvent> stored = StoredEventOf(event))
        m_store.AddEvent(*stored);
    switch (event.kind) {
    case DeviceEventKind::Connected:
    case DeviceEventKind::Returned:
    case DeviceEventKind::DuplicateMac:
    case DeviceEventKind::GroupChanged:
    case DeviceEventKind::AddressChanged: SaveSlot(event.nSlot, 0); break;
    case DeviceEventKind::Lost: SaveSlot(event.nSlot, event.time.toMSecsSinceEpoch()); break;
    default: break;
    }
}

// A lostSinceMs of 0 lets the slot's own state decide whether the device is connected; a positive
// value marks it as lost at that time, whatever the slot says.
void CRegistryKeeper::SaveSlot(int nSlot, qint64 lostSinceMs)
{
    if (!m_core.Link().IsSlotIndex(nSlot))
        return;
    const CDeviceSocket& slot = m_core.Link().Slot(nSlot);
    if (!slot.IsInUse() || !slot.IsIdentified())
        return;
    RegistryDevice device = RegistryDeviceOf(slot.Info());
    device.bConnected = lostSinceMs == 0 && slot.IsConnected();
    device.lastSeenMs = m_core.LastSeenMs(nSlot);
    device.lostSinceMs = device.bConnected ? 0 : (lostSinceMs > 0 ? lostSinceMs : QDateTime::currentMSecsSinceEpoch());
    m_store.SaveDevice(device);
}

void CRegistryKeeper::SaveConnectedDevices()
{
    for (int i = 0; i < m_core.Link().SlotCount(); ++i) {
        const CDeviceSocket& slot = m_core.Link().Slot(i);
        // Lost devices must be skipped: SaveSlot with 0 would replace their stored loss time with
        // the current time.
        if (slot.IsInUse() && slot.IsIdentified() && slot.IsConnected())
            SaveSlot(i, 0);
    }
}

void CRegistryKeeper::PruneEvents()
{
    // 0 days keeps the events without limit.
    const std::uint32_t nDays = ReadEventRetentionDays();
    if (nDays > 0)
        m_store.PruneEventsBefore(QDateTime::currentMSecsSinceEpoch() - qint64(nDays) * kDayMs);
}
