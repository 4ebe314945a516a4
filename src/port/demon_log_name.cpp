// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/demon_log_name.h"

#include <cstdio>

// Builds a file name from a device name and a local time, byte by byte, so that the name part
// cannot lead to another folder.
QByteArray SafeFileNameStem(const QByteArray& name)
{
    QByteArray stem;
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast they would count
        // as control characters and be dropped.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
            continue;
        // This tests what was kept so far, so the dots in "/..a" go too.
        if (c == '.' && stem.isEmpty())
            continue;
        stem += c;
    }
    return stem;
}

QByteArray SuggestedLogName(const QByteArray& name, const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d-%02d%02d.log", d.year() % 100, d.month(), d.day(), t.hour(),
                  t.minute());
    return SafeFileNameStem(name) + stamp;
}
