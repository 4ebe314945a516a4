// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The name a device source gives a device: opaque to the windows, which only
// compare, hash and hand it back. No key is 0. The local link's keys stand for
// its slots; a broker source numbers the devices it has seen.

#include <QHashFunctions>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

struct DeviceKey {
    std::uint64_t nValue = 0;

    bool IsValid() const { return nValue != 0; }
    friend auto operator<=>(const DeviceKey&, const DeviceKey&) = default;
};

inline std::size_t qHash(DeviceKey key, std::size_t seed = 0) noexcept
{
    return ::qHash(quint64(key.nValue), seed);
}

template <>
struct std::hash<DeviceKey> {
    std::size_t operator()(DeviceKey key) const noexcept { return std::hash<std::uint64_t>()(key.nValue); }
};

// The local link's key of a slot, and the slot a key of the local link
// names (-1 for a key that names none below nSlotCount).
inline DeviceKey LocalDeviceKey(int nSlot)
{
    return nSlot >= 0 ? DeviceKey{std::uint64_t(nSlot) + 1} : DeviceKey{};
}

inline int LocalSlotOf(DeviceKey key, int nSlotCount)
{
    return key.IsValid() && key.nValue <= std::uint64_t(nSlotCount) ? int(key.nValue - 1) : -1;
}
