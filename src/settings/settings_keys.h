// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console's preferences: one table of every value in the "Settings"
// section with its type and default, and the typed readers and writers all
// code goes through.

#include <QString>
#include <cstdint>

enum class SettingKey {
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
    RestoreWorkspace,
};

// One value of the table with the type it is read and written as: a number
// key handed to a text reader (or the other way round) does not compile.
template <typename T>
struct SettingValue {
    SettingKey key;
};

// The values by name, as call sites write them: Setting::ListeningPort.
namespace Setting {
inline constexpr SettingValue<std::uint32_t> ListeningPort{SettingKey::ListeningPort};
inline constexpr SettingValue<std::uint32_t> AutoDelete{SettingKey::AutoDelete};
inline constexpr SettingValue<std::uint32_t> AutoDataScope{SettingKey::AutoDataScope};
inline constexpr SettingValue<std::uint32_t> AutoSendaric{SettingKey::AutoSendaric};
inline constexpr SettingValue<QString> DefaultFilePath{SettingKey::DefaultFilePath};
inline constexpr SettingValue<std::uint32_t> TxFontColor{SettingKey::TxFontColor};
inline constexpr SettingValue<std::uint32_t> TxBGColor{SettingKey::TxBGColor};
inline constexpr SettingValue<std::uint32_t> RxFontColor{SettingKey::RxFontColor};
inline constexpr SettingValue<std::uint32_t> RxBGColor{SettingKey::RxBGColor};
inline constexpr SettingValue<std::uint32_t> BorderColor{SettingKey::BorderColor};
inline constexpr SettingValue<QString> FontSize{SettingKey::FontSize};
inline constexpr SettingValue<QString> FontName{SettingKey::FontName};
inline constexpr SettingValue<std::uint32_t> DeviceNotices{SettingKey::DeviceNotices};
inline constexpr SettingValue<std::uint32_t> RestoreWorkspace{SettingKey::RestoreWorkspace};
} // namespace Setting

struct SettingDef {
    SettingKey key;
    const char* name;
    bool bText;
    std::uint32_t nDefault;
    const char* szDefault;
};

inline constexpr const char* kSettingsSection = "Settings";
inline constexpr int kSettingCount = 14;
// "Restore Workspace": the windows of the last session at start.
inline constexpr std::uint32_t kRestoreNever = 0;
inline constexpr std::uint32_t kRestoreAsk = 1;
inline constexpr std::uint32_t kRestoreAlways = 2;

// A DataScope view created before any appearance value was stored uses these
// instead of the table's "FontName" and "FontSize" defaults.
inline constexpr const char* kNewViewFontName = "System";
inline constexpr const char* kNewViewFontSize = "9";

const SettingDef& SettingDefinition(SettingKey key);
const SettingDef* AllSettings(); // kSettingCount entries, in table order

// Each read goes to the store afresh: a value written meanwhile is seen at once.
std::uint32_t ReadSettingNumber(SettingValue<std::uint32_t> value);
QString ReadSettingText(SettingValue<QString> value);
// Text values with a default of the caller's (the new-view font defaults).
QString ReadSettingText(SettingValue<QString> value, const QString& strDefault);
bool WriteSettingNumber(SettingValue<std::uint32_t> value, std::uint32_t number);
bool WriteSettingText(SettingValue<QString> value, const QString& text);
