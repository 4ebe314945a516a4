// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which values of the "Settings" section exist in the store, so a test can
// tell a value written from a default read back.

#include <QSettings>
#include <QStringList>

inline QSettings OpenTestStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Varnothell"),
                     QStringLiteral("TavimoorNMS"));
}

inline QStringList StoredSettingNames()
{
    QSettings store = OpenTestStore();
    store.beginGroup(QStringLiteral("Settings"));
    QStringList names = store.childKeys();
    names.sort();
    return names;
}

// Back to an empty store, for tables of cases within one test.
inline void ClearStoredSettings()
{
    OpenTestStore().clear();
}
