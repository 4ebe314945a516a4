// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile.h"

#include <QSettings>

namespace {

QSettings OpenStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Varnothell"),
                     QStringLiteral("TavimoorNMS"));
}

QString Key(const QString& section, const QString& entry)
{
    return section + QLatin1Char('/') + entry;
}

} // namespace

std::uint32_t GetProfileInt(const QString& section, const QString& entry, std::uint32_t nDefault)
{
    const QVariant value = OpenStore().value(Key(section, entry));
    if (!value.isValid())
        return nDefault;
    const QString text = value.toString().trimmed();
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    // A 32-bit value may be stored signed or unsigned; anything wider is not ours.
    if (!ok || number < INT32_MIN || number > UINT32_MAX)
        return nDefault;
    return static_cast<std::uint32_t>(number);
}

QString GetProfileString(const QString& section, const QString& entry, const QString& strDefault)
{
    const QVariant value = OpenStore().value(Key(section, entry));
    if (!value.isValid())
        return strDefault;
    // A value written by hand with commas and no quotes reads as a list;
    // it means the same text as the quoted form the store writes itself.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

bool WriteProfileInt(const QString& section, const QString& entry, std::uint32_t nValue)
{
    QSettings store = OpenStore();
    store.setValue(Key(section, entry), static_cast<qulonglong>(nValue));
    store.sync();
    return store.status() == QSettings::NoError;
}

bool WriteProfileString(const QString& section, const QString& entry, const QString& strValue)
{
    QSettings store = OpenStore();
    store.setValue(Key(section, entry), strValue);
    store.sync();
    return store.status() == QSettings::NoError;
}
