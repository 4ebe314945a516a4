// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet/device_event_range.h"

#include "fleet/device_event_history.h"
#include "store/device_event_record.h"
#include "store/device_store.h"

#include <limits>

// Names the time ranges, works out where each begins and fills a second history with the events
// from there on. The source is the store when it is open and the live history otherwise; both are
// replayed oldest first, because the target puts each arrival at row 0.
QString EventRangeText(EventRange range)
{
    switch (range) {
    case EventRange::Latest: return QStringLiteral("Latest");
    case EventRange::LastHour: return QStringLiteral("Last hour");
    case EventRange::Today: return QStringLiteral("Today");
    case EventRange::LastWeek: return QStringLiteral("Last 7 days");
    case EventRange::AllKept: return QStringLiteral("All kept");
    }
    return {};
}

// Today follows the local calendar day, while the other two count back a fixed span: the week is
// exactly 168 hours before now.
qint64 EventRangeStartMs(EventRange range, const QDateTime& now)
{
    switch (range) {
    case EventRange::LastHour: return now.toMSecsSinceEpoch() - 3'600'000;
    case EventRange::Today: return QDateTime(now.toLocalTime().date(), QTime(0, 0)).toMSecsSinceEpoch();
    case EventRange::LastWeek: return now.toMSecsSinceEpoch() - 7 * qint64(86'400'000);
    case EventRange::Latest:
    case EventRange::AllKept: break;
    }
    return 0;
}

bool LoadEventRange(CDeviceStore* pStore, const CDeviceEventHistory& live, qint64 fromMs, CDeviceEventHistory& out,
                    QString& error)
{
    if (!pStore || !pStore->IsOpen()) {
        // The highest row is the oldest. Keep suffices, as these events had their kind settled
        // when they were recorded.
        for (int nRow = live.Count() - 1; nRow >= 0; --nRow) {
            const DeviceEvent& event = live.EventAt(nRow);
            if (event.time.toMSecsSinceEpoch() >= fromMs)
                out.Keep(event);
        }
        return true;
    }
    EventQuery query;
    query.fromMs = fromMs;
    query.toMs = std::numeric_limits<qint64>::max();
    query.nLimit = kMaxRangeEvents;
    // Newest first makes the limit cut off the oldest events; the loop below then walks the rows
    // backwards to restore their order.
    query.bNewestFirst = true;
    std::vector<StoredEvent> rows;
    if (!pStore->QueryEvents(query, rows, error))
        return false;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        // Rows that yield no event are skipped. Record pairs losses with later connects again, so
        // a stored Lost followed by Connected is listed as Returned.
        if (const std::optional<DeviceEvent> event = DeviceEventOf(*it))
            out.Record(*event);
    }
    return true;
}
