// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_keys.h"

#include "platform/core/profile.h"

namespace {

// Each typed read or write takes the key out of a CSettingValue, looks up its table row and calls
// the profile functions with that row's name. A read also passes the row's default, unless the
// caller brings one.
QString Section()
{
    return QString::fromLatin1(kSettingsSection);
}

} // namespace

const SettingDef& SettingDefinition(SettingKey key)
{
    // The key must be a declared enumerator, since its value is used as the index: FontSize, the
    // eleventh, gives row 10.
    return kSettingTable[static_cast<int>(key)];
}

const SettingDef* AllSettings()
{
    return kSettingTable;
}

std::uint32_t ReadSettingNumber(CSettingValue<std::uint32_t> value)
{
    const SettingDef& def = SettingDefinition(value.Key());
    return GetProfileInt(Section(), QString::fromLatin1(def.name), def.nDefault);
}

QString ReadSettingText(CSettingValue<QString> value)
{
    // The default is never null here: CSettingValue<QString> takes only text rows, and each of
    // those has one.
    return ReadSettingText(value, QString::fromLatin1(SettingDefinition(value.Key()).szDefault));
}

QString ReadSettingText(CSettingValue<QString> value, const QString& strDefault)
{
    return GetProfileString(Section(), QString::fromLatin1(SettingDefinition(value.Key()).name), strDefault);
}

bool WriteSettingNumber(CSettingValue<std::uint32_t> value, std::uint32_t number)
{
    return WriteProfileInt(Section(), QString::fromLatin1(SettingDefinition(value.Key()).name), number);
}

bool WriteSettingText(CSettingValue<QString> value, const QString& text)
{
    return WriteProfileString(Section(), QString::fromLatin1(SettingDefinition(value.Key()).name), text);
}
