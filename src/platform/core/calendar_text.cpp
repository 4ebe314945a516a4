// SPDX-License-Identifier: GPL-3.0-or-later
#include "calendar_text.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>

namespace {
// Formats moments and time spans as short texts. CalendarText, DateText and TimeText print the
// fields of the time they are given without converting it, while ExportTimeText converts to local
// time first. The name tables keep weekdays and months English whatever the locale.
const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
} // namespace

QByteArray CalendarText(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    char text[64];
    // Qt counts weekdays from Monday as 1 and months from 1, hence the minus one. The date must be
    // valid, since an invalid one yields 0 for both.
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

QString ExportTimeText(const QDateTime& when)
{
    if (!when.isValid())
        return {};
    const QDateTime local = when.toLocalTime();
    const int nOffset = local.offsetFromUtc();
    // The sign is written separately, so the division works on the magnitude: -5400 seconds gives
    // 90 minutes and the text -01:30.
    const int nMinutes = std::abs(nOffset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
           + QStringLiteral("%1%2:%3")
                 .arg(QLatin1Char(nOffset < 0 ? '-' : '+'))
                 .arg(nMinutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(nMinutes % 60, 2, 10, QLatin1Char('0'));
}

QString DurationText(qint64 nMilliseconds)
{
    // Fractions are cut, not rounded: 59999 ms is 59 s.
    const qint64 nSeconds = std::max<qint64>(0, nMilliseconds) / 1000;
    const qint64 nMinutes = nSeconds / 60;
    const qint64 nHours = nMinutes / 60;
    const qint64 nDays = nHours / 24;
    const auto pair = [](qint64 nBig, const char* szBig, qint64 nSmall, const char* szSmall) {
        QString text = QStringLiteral("%1 %2").arg(nBig).arg(QLatin1String(szBig));
        // A zero smaller unit is left out: 7200000 ms reads 2 h, 7500000 ms reads 2 h 5 min.
        if (nSmall)
            text += QStringLiteral(" %1 %2").arg(nSmall).arg(QLatin1String(szSmall));
        return text;
    };
    if (nDays)
        return pair(nDays, "d", nHours % 24, "h");
    if (nHours)
        return pair(nHours, "h", nMinutes % 60, "min");
    if (nMinutes)
        return QStringLiteral("%1 min").arg(nMinutes);
    return QStringLiteral("%1 s").arg(nSeconds);
}
