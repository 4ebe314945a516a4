#pragma once
// The console's preferences: one table of every value in the "Settings"
// section with its type and default, and the readers and writers all code
// goes through.

#include <QString>
#include <cstdint>

enum class Setting {
    ListeningPort,
    AutoDelete,
    AutoDataScope,
    AutoSendaric,
    DefaultFilePath,
    TxFontColor,
    TxBGColor,
    RxFontColor,
    RxBGColor,
    BorderColor,
    FontSize,
    FontName,
    DeviceNotices,
};

struct SettingDef {
    Setting key;
    const char* name;
    bool bText;
    std::uint32_t nDefault;
    const char* szDefault;
};

inline constexpr const char* kSettingsSection = "Settings";
inline constexpr int kSettingCount = 13;

// A DataScope view created before any appearance value was stored uses these
// instead of the table's "FontName" and "FontSize" defaults.
inline constexpr const char* kNewViewFontName = "System";
inline constexpr const char* kNewViewFontSize = "9";

const SettingDef& SettingDefinition(Setting key);
const SettingDef* AllSettings(); // kSettingCount entries, in table order

std::uint32_t ReadSettingNumber(Setting key);
QString ReadSettingText(Setting key);
// Text values with a default of the caller's (the new-view font defaults).
QString ReadSettingText(Setting key, const QString& strDefault);
bool WriteSettingNumber(Setting key, std::uint32_t value);
bool WriteSettingText(Setting key, const QString& value);
