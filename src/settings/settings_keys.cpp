// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_keys.h"

#include "platform/core/profile.h"

namespace {

constexpr SettingDef kTable[kSettingCount] = {
    {SettingKey::ListeningPort, "Listening Port", false, 4000, nullptr},
    {SettingKey::AutoDelete, "Auto Delete", false, 0, nullptr},
    {SettingKey::AutoDataScope, "Auto DataScope", false, 1, nullptr},
    {SettingKey::AutoSendaric, "Auto Sendaric", false, 1, nullptr},
    {SettingKey::DefaultFilePath, "Default File Path", true, 0, ""},
    {SettingKey::TxFontColor, "TxFontColor", false, 65280, nullptr},
    {SettingKey::TxBGColor, "TxBGColor", false, 0, nullptr},
    {SettingKey::RxFontColor, "RxFontColor", false, 255, nullptr},
    {SettingKey::RxBGColor, "RxBGColor", false, 0, nullptr},
    {SettingKey::BorderColor, "BorderColor", false, 3941264106u, nullptr},
    {SettingKey::FontSize, "FontSize", true, 0, "10"},
    {SettingKey::FontName, "FontName", true, 0, "Ms Sans serif"},
    // Desktop notices of lost and returning devices (1 on, 0 off).
    {SettingKey::DeviceNotices, "Device Notices", false, 1, nullptr},
    // The windows of the last session at start: 0 never, 1 ask, 2 always.
    {SettingKey::RestoreWorkspace, "Restore Workspace", false, 1, nullptr},
};

QString Section()
{
    return QString::fromLatin1(kSettingsSection);
}

} // namespace

const SettingDef& SettingDefinition(SettingKey key)
{
    return kTable[static_cast<int>(key)];
}

const SettingDef* AllSettings()
{
    return kTable;
}

std::uint32_t ReadSettingNumber(SettingValue<std::uint32_t> value)
{
    const SettingDef& def = SettingDefinition(value.key);
    return GetProfileInt(Section(), QString::fromLatin1(def.name), def.nDefault);
}

QString ReadSettingText(SettingValue<QString> value)
{
    return ReadSettingText(value, QString::fromLatin1(SettingDefinition(value.key).szDefault));
}

QString ReadSettingText(SettingValue<QString> value, const QString& strDefault)
{
    return GetProfileString(Section(), QString::fromLatin1(SettingDefinition(value.key).name), strDefault);
}

bool WriteSettingNumber(SettingValue<std::uint32_t> value, std::uint32_t number)
{
    return WriteProfileInt(Section(), QString::fromLatin1(SettingDefinition(value.key).name), number);
}

bool WriteSettingText(SettingValue<QString> value, const QString& text)
{
    return WriteProfileString(Section(), QString::fromLatin1(SettingDefinition(value.key).name), text);
}
