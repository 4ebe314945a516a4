#include "port/demon_log_name.h"

#include "devlink/device_text.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <sys/stat.h>

QByteArray SafeFileNameStem(const QByteArray& name)
{
    QByteArray stem;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F)
            continue;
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

QByteArray SavedLogPath(const QString& strChosen, const QByteArray& suggested)
{
    const QByteArray chosen = QFile::encodeName(strChosen);
    const QFileInfo info(strChosen);
    if (suggested.isEmpty() || info.fileName() != DisplayText(suggested))
        return chosen;
    QByteArray exact = QFile::encodeName(info.path());
    if (!exact.endsWith('/'))
        exact += '/';
    exact += suggested;
    // A QString cannot name that file, so the system is asked with the bytes.
    struct stat existing;
    if (exact != chosen && ::lstat(exact.constData(), &existing) == 0)
        return chosen;
    return exact;
}
