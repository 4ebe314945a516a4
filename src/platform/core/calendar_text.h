// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Local-time texts shared by the device lists, the demon log and the
// DataScope's connection notices.

#include <QByteArray>
#include <QDateTime>

// "Thu Dec 25 14:30:00 2003": 24 characters, English names.
QByteArray CalendarText(const QDateTime& local);
// "03/12/25": YY/MM/DD.
QByteArray DateText(const QDateTime& local);
// "14:30:00".
QByteArray TimeText(const QDateTime& local);
