// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The console's preferences: one table of every value in the "Settings"
// section with its type and default, and the typed readers and writers all
// code goes through.

#include <QString>
#include <cstdint>
#include <optional>
#include <type_traits>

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

struct SettingDef {
    SettingKey key;
    const char* name;
    bool bText;
    std::uint32_t nDefault;
    const char* szDefault;
};

inline constexpr int kSettingCount = 14;

// The table, in the order of SettingKey: a key is its row's index.
inline constexpr SettingDef kSettingTable[kSettingCount] = {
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

consteval bool SettingTableInKeyOrder()
{
    for (int i = 0; i < kSettingCount; ++i) {
        if (static_cast<int>(kSettingTable[i].key) != i)
            return false;
    }
    return static_cast<int>(SettingKey::RestoreWorkspace) == kSettingCount - 1;
}
static_assert(SettingTableInKeyOrder(), "the settings table's rows must follow SettingKey, one row per key");

// One value of the table with the type it is read and written as. It is made
// only from a key whose row has that type: Setting::FontName read as a
// number, or CSettingValue<std::uint32_t>{SettingKey::FontName}, does not compile.
template <typename T>
class CSettingValue {
    static_assert(std::is_same_v<T, std::uint32_t> || std::is_same_v<T, QString>);

public:
    static constexpr bool Accepts(SettingKey key)
    {
        const int nRow = static_cast<int>(key);
        return nRow >= 0 && nRow < kSettingCount && kSettingTable[nRow].bText == std::is_same_v<T, QString>;
    }
    consteval explicit CSettingValue(SettingKey key) : m_key(key)
    {
        if (!Accepts(key))
            throw "the setting has another type";
    }
    // A key known only at run time (a loop over the table): none when its
    // row has another type.
    static std::optional<CSettingValue> FromKey(SettingKey key)
    {
        if (!Accepts(key))
            return std::nullopt;
        return CSettingValue(key, Checked{});
    }
    constexpr SettingKey Key() const { return m_key; }

private:
    struct Checked {};
    constexpr CSettingValue(SettingKey key, Checked) : m_key(key) {}
    SettingKey m_key;
};

// The values by name, as call sites write them: Setting::ListeningPort.
namespace Setting {
inline constexpr CSettingValue<std::uint32_t> ListeningPort{SettingKey::ListeningPort};
inline constexpr CSettingValue<std::uint32_t> AutoDelete{SettingKey::AutoDelete};
inline constexpr CSettingValue<std::uint32_t> AutoDataScope{SettingKey::AutoDataScope};
inline constexpr CSettingValue<std::uint32_t> AutoSendaric{SettingKey::AutoSendaric};
inline constexpr CSettingValue<QString> DefaultFilePath{SettingKey::DefaultFilePath};
inline constexpr CSettingValue<std::uint32_t> TxFontColor{SettingKey::TxFontColor};
inline constexpr CSettingValue<std::uint32_t> TxBGColor{SettingKey::TxBGColor};
inline constexpr CSettingValue<std::uint32_t> RxFontColor{SettingKey::RxFontColor};
inline constexpr CSettingValue<std::uint32_t> RxBGColor{SettingKey::RxBGColor};
inline constexpr CSettingValue<std::uint32_t> BorderColor{SettingKey::BorderColor};
inline constexpr CSettingValue<QString> FontSize{SettingKey::FontSize};
inline constexpr CSettingValue<QString> FontName{SettingKey::FontName};
inline constexpr CSettingValue<std::uint32_t> DeviceNotices{SettingKey::DeviceNotices};
inline constexpr CSettingValue<std::uint32_t> RestoreWorkspace{SettingKey::RestoreWorkspace};
} // namespace Setting

inline constexpr const char* kSettingsSection = "Settings";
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
std::uint32_t ReadSettingNumber(CSettingValue<std::uint32_t> value);
QString ReadSettingText(CSettingValue<QString> value);
// Text values with a default of the caller's (the new-view font defaults).
QString ReadSettingText(CSettingValue<QString> value, const QString& strDefault);
bool WriteSettingNumber(CSettingValue<std::uint32_t> value, std::uint32_t number);
bool WriteSettingText(CSettingValue<QString> value, const QString& text);
