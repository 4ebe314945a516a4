/*
 * Maps each preference to its row in one table and reads or writes it as a number or as text in
 * the profile section kSettingsSection. The enumerator picks the row, the row gives the stored
 * name and the default, and the profile functions do the rest. Nothing is cached here, so each
 * read asks the profile again.
 */
#include "settings_keys.h"

#include "platform/core/profile.h"

namespace {

// A row's place is how it is found: Setting::FontSize has the value 10, so row 10 must be the
// FontSize one. A new setting goes at the same place in the enum and here, and kSettingCount grows
// with it.
constexpr SettingDef kTable[kSettingCount] = {
    {Setting::ListeningPort, "Listening Port", false, 4000, nullptr},
    {Setting::AutoDelete, "Auto Delete", false, 0, nullptr},
    {Setting::AutoDataScope, "Auto DataScope", false, 1, nullptr},
    {Setting::AutoSendaric, "Auto Sendaric", false, 1, nullptr},
    {Setting::DefaultFilePath, "Default File Path", true, 0, ""},
    {Setting::TxFontColor, "TxFontColor", false, 65280, nullptr},
    {Setting::TxBGColor, "TxBGColor", false, 0, nullptr},
    {Setting::RxFontColor, "RxFontColor", false, 255, nullptr},
    {Setting::RxBGColor, "RxBGColor", false, 0, nullptr},
    {Setting::BorderColor, "BorderColor", false, 3941264106u, nullptr},
    {Setting::FontSize, "FontSize", true, 0, "10"},
    {Setting::FontName, "FontName", true, 0, "Ms Sans serif"},
    // Desktop notices of lost and returning devices (1 on, 0 off).
    {Setting::DeviceNotices, "Device Notices", false, 1, nullptr},
};

QString Section()
{
    return QString::fromLatin1(kSettingsSection);
}

} // namespace

const SettingDef& SettingDefinition(Setting key)
{
    return kTable[static_cast<int>(key)];
}

const SettingDef* AllSettings()
{
    return kTable;
}

std::uint32_t ReadSettingNumber(Setting key)
{
    const SettingDef& def = SettingDefinition(key);
    return GetProfileInt(Section(), QString::fromLatin1(def.name), def.nDefault);
}

QString ReadSettingText(Setting key)
{
    return ReadSettingText(key, QString::fromLatin1(SettingDefinition(key).szDefault));
}

QString ReadSettingText(Setting key, const QString& strDefault)
{
    return GetProfileString(Section(), QString::fromLatin1(SettingDefinition(key).name), strDefault);
}

bool WriteSettingNumber(Setting key, std::uint32_t value)
{
    return WriteProfileInt(Section(), QString::fromLatin1(SettingDefinition(key).name), value);
}

bool WriteSettingText(Setting key, const QString& value)
{
    return WriteProfileString(Section(), QString::fromLatin1(SettingDefinition(key).name), value);
}
