// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Local-time texts shared by the device lists, the demon log and the
// DataScope's connection notices.

#include <QByteArray>
#include <QDateTime>
#include <QString>

// "Thu Dec 25 14:30:00 2003": 24 characters, English names.
QByteArray CalendarText(const QDateTime& local);
// "03/12/25": YY/MM/DD.
QByteArray DateText(const QDateTime& local);
// "14:30:00".
QByteArray TimeText(const QDateTime& local);
// "2003-12-25T14:30:00+01:00": local time with its offset from UTC, as
// exported files write a moment so that no reader has to guess the zone.
QString ExportTimeText(const QDateTime& when);
// "37 s", "5 min", "2 h 5 min", "3 d 4 h": how long something lasted, in
// its two largest units; negative spans count as none.
QString DurationText(qint64 nMilliseconds);
