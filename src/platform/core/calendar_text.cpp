// SPDX-License-Identifier: GPL-3.0-or-later
#include "calendar_text.h"

#include <cstdio>

namespace {
const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
} // namespace

QByteArray CalendarText(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %04d", kWeekdays[d.dayOfWeek() - 1],
                  kMonths[d.month() - 1], d.day(), t.hour(), t.minute(), t.second(), d.year() % 10000);
    return QByteArray(text);
}

QByteArray DateText(const QDateTime& local)
{
    const QDate d = local.date();
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", d.year() % 100, d.month(), d.day());
    return QByteArray(text);
}

QByteArray TimeText(const QDateTime& local)
{
    const QTime t = local.time();
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour(), t.minute(), t.second());
    return QByteArray(text);
}
