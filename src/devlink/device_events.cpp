// SPDX-License-Identifier: GPL-3.0-or-later
#include "devlink/device_events.h"

#include <algorithm>
#include <iterator>

namespace {

// Translates event kinds to fixed words and back by searching one table from the top in both
// directions, so a listed kind survives the round trip. A kind without a row here is written as
// "updated" and would be read back as Updated, so a new kind needs its own row.
struct KindWord {
    DeviceEventKind kind;
    const char* szWord;
};

const KindWord kKindWords[] = {
    {DeviceEventKind::Connected, "connected"},
    {DeviceEventKind::Returned, "returned"},
    {DeviceEventKind::DuplicateMac, "duplicate_mac"},
    {DeviceEventKind::Lost, "lost"},
    {DeviceEventKind::GroupChanged, "group_changed"},
    {DeviceEventKind::AddressChanged, "address_changed"},
    {DeviceEventKind::Updated, "updated"},
    {DeviceEventKind::ActivePorts, "active_ports"},
    {DeviceEventKind::DemonStatus, "demon_status"},
    {DeviceEventKind::Refused, "refused"},
    {DeviceEventKind::Evicted, "evicted"},
    {DeviceEventKind::Removed, "removed"},
    {DeviceEventKind::MacChanged, "mac_changed"},
    {DeviceEventKind::Command, "command"},
};

} // namespace

const char* DeviceEventKindName(DeviceEventKind kind)
{
    const auto found = std::find_if(std::begin(kKindWords), std::end(kKindWords),
                                    [kind](const KindWord& entry) { return entry.kind == kind; });
    return found == std::end(kKindWords) ? "updated" : found->szWord;
}

std::optional<DeviceEventKind> DeviceEventKindNamed(const QByteArray& word)
{
    // The whole word must match, case included: "Lost" finds no row and gives nullopt, whereas the
    // lookup by kind always returns some word.
    const auto found = std::find_if(std::begin(kKindWords), std::end(kKindWords),
                                    [&word](const KindWord& entry) { return word == entry.szWord; });
    if (found == std::end(kKindWords))
        return std::nullopt;
    return found->kind;
}
