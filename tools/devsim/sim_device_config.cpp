// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_device_config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// Makes up the identity and port settings of simulated devices. GenerateFleet() takes its random
// choices from one generator, so equal arguments give an equal fleet, while names, groups and
// addresses follow from the indexes. SpeedCode() uses positions in this table as codes, so entries
// must stay in ascending order and keep their places.
constexpr std::uint32_t kSpeeds[] = {150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};

void CopyField(char* field, int width, const QByteArray& text)
{
    std::memset(field, 0, std::size_t(width));
    // Copies at most width - 1 bytes, so a longer text is cut and the field still ends in a zero
    // byte.
    std::memcpy(field, text.constData(), std::size_t(std::min<qsizetype>(text.size(), width - 1)));
}

QByteArray GroupName(int index)
{
    static const char* const kNamed[] = {"Plant-A", "Plant-B", "Office"};
    if (index < int(std::size(kNamed)))
        return kNamed[index];
    // Further groups continue the plant letters: Plant-C, Plant-D, ...
    const int letter = index - 1;
    // Index 3 gives 'C' and index 26 gives 'Z'; from 27 on the names are numbers, starting with
    // Group-28.
    if (letter < 26)
        return QByteArray("Plant-") + char('A' + letter);
    return "Group-" + QByteArray::number(index + 1);
}

} // namespace

int SpeedCode(std::uint32_t bitsPerSecond)
{
    // Speeds below 150 keep code 0; 10000 gives 6, the place of 9600.
    int code = 0;
    for (int k = 0; k < int(std::size(kSpeeds)); ++k) {
        if (kSpeeds[k] <= bitsPerSecond)
            code = k;
    }
    return code;
}

std::vector<SimDeviceConfig> GenerateFleet(std::uint32_t seed, int nCount, int nGroups, int nPorts,
                                           std::uint32_t nowSeconds)
{
    static const char* const kLocations[] = {"Hall 1", "Hall 2", "Control room", "Basement", "Shipping"};
    static const int kPortChoices[] = {1, 4, 16, 32};
    static const std::uint8_t kInterfaces[] = {0x00, 0x10, 0x20};
    std::mt19937 rng(seed);
    std::vector<SimDeviceConfig> fleet(std::size_t(std::max(nCount, 0)));
    for (int i = 0; i < nCount; ++i) {
        SimDeviceConfig& device = fleet[std::size_t(i)];
        DeviceInfo& info = device.info;
        // Locally administered MACs; the index makes each one unique.
        const std::uint8_t mac[6] = {0x02,
                                     0x54,
                                     std::uint8_t(seed),
                                     std::uint8_t((i + 1) >> 16),
                                     std::uint8_t((i + 1) >> 8),
                                     std::uint8_t(i + 1)};
        std::memcpy(info.mac, mac, 6);
        // Devices are dealt to the groups in turn; a group count below 1 acts as 1.
        const int group = i % std::max(nGroups, 1);
        char name[32];
        std::snprintf(name, sizeof name, "DS-%s-%03d", GroupName(group).constData(), i + 1);
        CopyField(info.name, kNameWidth, name);
        CopyField(info.group, kNameWidth, GroupName(group));
        CopyField(info.location, kNameWidth, kLocations[rng() % std::size(kLocations)]);
        // The last byte runs from 1 to 250, then the third goes up: index 250 gives 10.x.1.1.
        const std::uint8_t ip[4] = {10, std::uint8_t(group + 1), std::uint8_t(i / 250), std::uint8_t(i % 250 + 1)};
        std::memcpy(info.ip, ip, 4);
        // A fixed port count skips a random draw, which shifts the later random values.
        const int ports = nPorts > 0 ? std::min(nPorts, kMaxPorts) : kPortChoices[rng() % std::size(kPortChoices)];
        info.portCount = std::uint8_t(ports);
        // Places the start less than 30 days before now.
        info.startingTime = nowSeconds - rng() % (30u * 24 * 3600);

        device.ports.resize(std::size_t(ports));
        for (int k = 0; k < ports; ++k) {
            PortConfig& port = device.ports[std::size_t(k)];
            std::memset(&port, 0, sizeof port);
            std::snprintf(port.name, sizeof port.name, "Line %d", k + 1);
            port.interfaceType = kInterfaces[rng() % std::size(kInterfaces)];
            port.protocol = std::uint8_t(rng() % 6);
            const std::uint8_t remote[4] = {10, 200, std::uint8_t(group + 1), std::uint8_t(k + 1)};
            std::memcpy(port.remoteIp, remote, 4);
            port.remotePort = std::uint16_t(4001 + k);
            // Skips the four slowest speeds, leaving 2400 to 230400.
            port.speed = kSpeeds[4 + rng() % (std::size(kSpeeds) - 4)];
            // Mostly 8N1, now and then 7E1 or 8N2.
            static const std::uint8_t kFormats[] = {0x03, 0x03, 0x03, 0x12, 0x07};
            port.lineFormat = kFormats[rng() % std::size(kFormats)];
        }
    }
    return fleet;
}
