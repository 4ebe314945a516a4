// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet/fleet_watch.h"

#include "devlink/device_source.h"
#include "store/device_event_record.h"
#include "store/device_store.h"

CFleetWatch::CFleetWatch(IDeviceSource& source, CDeviceNotifier::Show show, std::function<bool()> noticesEnabled,
                         NoticeTimings timings, QObject* pParent)
    : QObject(pParent), m_notifier(std::move(show), std::move(noticesEnabled), timings)
{
    // The history tells a device that is back from a new one; the notice
    // takes the event as the history recorded it.
    connect(&source.Notifier(), &CDeviceSourceNotifier::DeviceEventOccurred, this, [this](const DeviceEvent& event) {
        const DeviceEvent recorded = m_history.Record(event);
        if (m_pStore)
            if (const std::optional<StoredEvent> stored = StoredEventOf(recorded))
                m_pStore->AddEvent(*stored);
        m_notifier.OnDeviceEvent(recorded);
    });
}

bool CFleetWatch::KeepHistoryIn(CDeviceStore& store, std::uint32_t nRetentionDays, QString& error)
{
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    EventQuery query;
    query.fromMs = nRetentionDays ? nowMs - qint64(nRetentionDays) * 86'400'000 : 0;
    query.toMs = nowMs + 1;
    query.nLimit = CDeviceEventHistory::kDefaultCapacity;
    query.bNewestFirst = true;
    std::vector<StoredEvent> rows;
    if (!store.QueryEvents(query, rows, error))
        return false;
    // Oldest first, as they happened: the history learns the losses too.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (const std::optional<DeviceEvent> event = DeviceEventOf(*it))
            m_history.Record(*event);
    }
    if (nRetentionDays)
        store.PruneEventsBefore(query.fromMs);
    m_pStore = &store;
    return true;
}
