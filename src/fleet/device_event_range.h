// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time ranges the "Device Events" window lists: the latest events it
// holds in memory, or the events of a range read back from the device store
// (which keeps what the retention days allow), so that older history can be
// listed too.

#include <QDateTime>
#include <QString>

class CDeviceStore;
class CDeviceEventHistory;

enum class EventRange { Latest, LastHour, Today, LastWeek, AllKept };
inline constexpr int kEventRangeCount = 5;

QString EventRangeText(EventRange range);
// Where the range starts, in milliseconds since 1970 UTC: "Today" from the
// local midnight of now; 0 for the ranges with no start.
qint64 EventRangeStartMs(EventRange range, const QDateTime& now);

// Most events a range lists; the newest are kept.
inline constexpr int kMaxRangeEvents = 50000;

// Fills out (empty) with the events from fromMs on, oldest first as they
// happened: from the store when one is open, else from what the live
// history holds. False with the store's reason when it could not be read.
bool LoadEventRange(CDeviceStore* pStore, const CDeviceEventHistory& live, qint64 fromMs, CDeviceEventHistory& out,
                    QString& error);
