// SPDX-License-Identifier: GPL-3.0-or-later
// Device texts from the network in the collector's metrics page: whatever
// the identity and port reports hold, the page stays valid UTF-8 without
// control characters, has one line per sample, and every label value ends
// where it should.

#include "exposition.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Quotes that are not escaped by a backslash.
int OpenQuotes(const QByteArray& line)
{
    int n = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '"')
            ++n;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The identity block as it came, fields without their NUL included;
    // then 3 bytes per port report: port index, demon status, a counter.
    DeviceInfo info;
    std::memset(&info, 0, sizeof info);
    std::memcpy(&info, data, std::min(size, sizeof info));
    PortSample ports[kMaxPorts] = {};
    for (std::size_t at = sizeof info; at + 3 <= size; at += 3)
        ports[data[at] % kMaxPorts] = {true, data[at + 1], {data[at + 2], 0, 0, data[at + 2], 0}};
    int known = 0;
    for (const PortSample& port : ports)
        known += port.bKnown ? 1 : 0;

    FleetSample fleet;
    fleet.nConnected = 1;
    fleet.nSlotsInUse = 1;
    fleet.nSlots = 256;
    fleet.devices = {{&info, true, 1766080000000, ports}};
    QByteArray page;
    WriteExposition(fleet, page);

    if (QString::fromUtf8(page).toUtf8() != page)
        __builtin_trap();
    // Three collector gauges, the refusal counter with its three reasons,
    // three device metrics and six port families, each with its HELP and
    // TYPE lines.
    const qsizetype lines = 3 * 3 + 2 + 3 + 3 * 3 + 6 * 2 + 6 * known;
    if (page.count('\n') != lines || !page.endsWith('\n'))
        __builtin_trap();
    for (const QByteArray& line : page.split('\n')) {
        if (line.startsWith("tavimoor_device_info{") && OpenQuotes(line) != 12)
            __builtin_trap();
        if (std::any_of(line.begin(), line.end(), [](char c) { return std::uint8_t(c) < 0x20 || c == 0x7F; }))
            __builtin_trap();
    }
    return 0;
}
