// SPDX-License-Identifier: GPL-3.0-or-later
#include "exposition.h"

#include "devlink/device_text.h"
#include "label_text.h"
#include "overview/overview_texts.h"

#include <charconv>
#include <cstring>

namespace {

// Writes a fleet sample as a metrics page in the Prometheus text format, in parts that can be
// produced one at a time. Part 0 has the series of the collector, the broker and the devices; each
// further part is one row of kPortFamilies, which pairs a metric's name, type and help with the
// function that reads its value from a port sample. DeviceKeys builds the label prefixes for a
// part, and keys[i] belongs to fleet.devices[i] throughout. Output is appended to the caller's
// buffer, and the pointers in the sample must stay valid meanwhile.
struct PortFamily {
    const char* szName;
    const char* szType;
    const char* szHelp;
    std::uint64_t (*value)(const PortSample&);
};

// The position in the table decides the part: row 0 is part 1. Moving a row moves its lines on the
// page.
const PortFamily kPortFamilies[] = {
    {"tavimoor_port_tx_bytes_total", "counter",
     "Bytes the serial port transmitted, with the wraps of the device's 32-bit count added (a device restart "
     "or Reset Count resets it).",
     [](const PortSample& p) { return p.totals.txBytes; }},
    {"tavimoor_port_rx_bytes_total", "counter",
     "Bytes the serial port received, with the wraps of the device's 32-bit count added (a device restart "
     "or Reset Count resets it).",
     [](const PortSample& p) { return p.totals.rxBytes; }},
    {"tavimoor_port_rx_parity_errors_total", "counter", "Parity errors the serial port received.",
     [](const PortSample& p) { return p.totals.rxParity; }},
    {"tavimoor_port_rx_framing_errors_total", "counter", "Framing errors the serial port received.",
     [](const PortSample& p) { return p.totals.rxFraming; }},
    {"tavimoor_port_rx_overrun_errors_total", "counter", "Overrun errors the serial port received.",
     [](const PortSample& p) { return p.totals.rxOverrun; }},
    {"tavimoor_port_demon_status", "gauge",
     "State of the port's serving process: 0 port disabled, 1 terminated, 2 started.",
     [](const PortSample& p) { return std::uint64_t(p.demonStatus); }},
};

// The extra one is the device part, so six rows need kExpositionParts to be 7. A row added without
// raising the constant stops the build instead of being left off the page.
static_assert(std::size(kPortFamilies) + 1 == kExpositionParts);

void AppendNumber(QByteArray& out, std::uint64_t value)
{
    // The largest 64-bit value has 20 digits, so the conversion always fits and its error code
    // needs no check. to_chars writes no terminator, hence the explicit length.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr - text);
}

// The format wants these two lines once per metric, ahead of its samples. The help goes out as it
// stands, so it must not contain a line break or a backslash.
void AppendHead(QByteArray& out, const char* name, const char* type, const char* help)
{
    out.append("# HELP ").append(name).append(' ').append(help).append('\n');
    out.append("# TYPE ").append(name).append(' ').append(type).append('\n');
}

void AppendGauge(QByteArray& out, const char* name, const char* help, int value)
{
    AppendHead(out, name, "gauge", help);
    out.append(name).append(' ');
    // A negative value is shown as 0; cast to unsigned, -1 would come out as 18446744073709551615.
    AppendNumber(out, std::uint64_t(value < 0 ? 0 : value));
    out.append('\n');
}

// Seconds with milliseconds, "1766080000.123".
void AppendSeconds(QByteArray& out, qint64 ms)
{
    AppendNumber(out, std::uint64_t(ms / 1000));
    // The digits are taken one by one so that leading zeros stay: 1766080000005 ends in ".005".
    // This holds for times that are not negative, and the caller skips those of 0 or less.
    char fraction[5] = {'.', char('0' + ms / 100 % 10), char('0' + ms / 10 % 10), char('0' + ms % 10), 0};
    out.append(fraction, 4);
}

void WriteBusLines(const BusSample& bus, QByteArray& out)
{
    AppendGauge(out, "tavimoor_mqtt_connected", "1 while the collector is connected to the MQTT broker.",
                bus.bConnected ? 1 : 0);
    AppendGauge(out, "tavimoor_mqtt_queued_messages", "Messages kept while the MQTT broker is away.", bus.nQueued);
    AppendHead(out, "tavimoor_mqtt_dropped_messages_total", "counter",
               "Messages dropped because the queue for an absent MQTT broker was full.");
    out.append("tavimoor_mqtt_dropped_messages_total ");
    AppendNumber(out, std::uint64_t(bus.nDropped));
    out.append('\n');
}

// `{mac="00-90-e8-00-00-01"`: the start of every series of a device.
std::vector<QByteArray> DeviceKeys(const FleetSample& fleet)
{
    // The brace is left open so that a writer can close it or add labels first. A key is 24
    // characters long, 6 before the MAC, 17 for it and the closing quote; WritePortPart counts on
    // that length.
    std::vector<QByteArray> keys;
    keys.reserve(fleet.devices.size());
    for (const DeviceSample& device : fleet.devices)
        keys.push_back("{mac=\"" + MacText(*device.pInfo) + '"');
    return keys;
}

void WriteDevicePart(const FleetSample& fleet, const std::vector<QByteArray>& keys, QByteArray& out)
{
    // Only an estimate to avoid repeated growth; the appends below still enlarge the buffer if
    // long names need more.
    out.reserve(out.size() + qsizetype(2048 + keys.size() * 400));
    AppendGauge(out, "tavimoor_devices_connected", "Devices connected to the collector now.", fleet.nConnected);
    AppendGauge(out, "tavimoor_slots_in_use", "Device slots in use, connected or kept for a lost device.",
                fleet.nSlotsInUse);
    AppendGauge(out, "tavimoor_slots", "Device slots of the collector.", fleet.nSlots);
    // Without the bus its series are left out, since a 0 for tavimoor_mqtt_connected would look
    // like a broker that is down.
    if (fleet.bus.bEnabled)
        WriteBusLines(fleet.bus, out);

    AppendHead(out, "tavimoor_connections_refused_total", "counter",
               "Device connections turned away: full (every slot held a connected device), access (not in "
               "Accept devices from), identify_timeout (no identity in time).");
    // The names are matched to the counters by position, so they must follow the order of
    // fleet.refused, and another counter there needs another name here.
    const char* reasons[] = {"full", "access", "identify_timeout"};
    for (std::size_t k = 0; k < fleet.refused.size(); ++k) {
        out.append("tavimoor_connections_refused_total{reason=\"").append(reasons[k]).append("\"} ");
        AppendNumber(out, fleet.refused[k]);
        out.append('\n');
    }

    AppendHead(out, "tavimoor_device_up", "gauge",
               "1 while the device is connected, 0 while its slot is kept after a loss.");
    for (std::size_t i = 0; i < keys.size(); ++i)
        out.append("tavimoor_device_up").append(keys[i]).append(fleet.devices[i].bUp ? "} 1\n" : "} 0\n");

    AppendHead(out, "tavimoor_device_last_seen_timestamp_seconds", "gauge",
               "When the collector last received data from the device.");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // A device without a known time gets no line; a 0 would be read as 1970.
        if (fleet.devices[i].lastSeenMs <= 0)
            continue;
        out.append("tavimoor_device_last_seen_timestamp_seconds").append(keys[i]).append("} ");
        AppendSeconds(out, fleet.devices[i].lastSeenMs);
        out.append('\n');
    }

    AppendHead(out, "tavimoor_device_info", "gauge", "The identity the device reports; always 1.");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The descriptive labels appear on this series alone. The others carry just the MAC, so
        // they continue unbroken when a device is renamed or moved.
        const DeviceInfo& info = *fleet.devices[i].pInfo;
        out.append("tavimoor_device_info").append(keys[i]).append(",name=\"");
        AppendLabelValue(out, FieldBytes(info.name, kNameWidth));
        out.append("\",group=\"");
        AppendLabelValue(out, FieldBytes(info.group, kNameWidth));
        out.append("\",location=\"");
        AppendLabelValue(out, FieldBytes(info.location, kNameWidth));
        out.append("\",ip=\"").append(IpText(info.ip)).append("\",model=\"");
        AppendLabelValue(out, ModelLabel(info.portCount));
        out.append("\"} 1\n");
    }
}

// The lines of one port family, written straight into the buffer: at full
// load they are nearly the whole page.
void WritePortPart(const FleetSample& fleet, const std::vector<QByteArray>& keys, const PortFamily& family,
                   QByteArray& out)
{
    AppendHead(out, family.szName, family.szType, family.szHelp);
    const std::size_t nameLength = std::strlen(family.szName);
    // Known ports are counted first so that the buffer can be sized once. This count and the
    // writing loop must select the same ports, or the loop would run past the end.
    std::size_t known = 0;
    for (const DeviceSample& device : fleet.devices) {
        for (int k = 0; device.pPorts && k < kMaxPorts; ++k)
            known += device.pPorts[k].bKnown ? 1 : 0;
    }
    // name, key (at most 24), `,port="48"} ` and a 64-bit value.
    const std::size_t lineLimit = nameLength + 24 + 12 + 20 + 1;
    const qsizetype start = out.size();
    // Room for the longest possible lines, as the loop below writes through a raw pointer without
    // checks. For tavimoor_port_tx_bytes_total a line takes at most 28 + 57 = 85 bytes, so 16
    // known ports reserve 1360. The pointer is fetched after the resize, which may move the data.
    out.resize(start + qsizetype(known * lineLimit));
    char* p = out.data() + start;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const PortSample* ports = fleet.devices[i].pPorts;
        if (!ports)
            continue;
        const QByteArray& key = keys[i];
        for (int k = 0; k < kMaxPorts; ++k) {
            if (!ports[k].bKnown)
                continue;
            std::memcpy(p, family.szName, nameLength);
            p += nameLength;
            std::memcpy(p, key.constData(), std::size_t(key.size()));
            p += key.size();
            std::memcpy(p, ",port=\"", 7);
            // Ports are numbered from 1. The two-character range is enough up to port 99, and ptr
            // stands just after the last digit, so port 5 takes one place and port 48 two.
            p = std::to_chars(p + 7, p + 9, k + 1).ptr;
            std::memcpy(p, "\"} ", 3);
            // The range of 20 characters is exactly what the largest 64-bit value needs.
            p = std::to_chars(p + 3, p + 23, family.value(ports[k])).ptr;
            *p++ = '\n';
        }
    }
    // Cuts off the room that shorter numbers left unused; otherwise stray bytes would follow the
    // last line.
    out.truncate(p - out.constData());
}

} // namespace

void WriteExpositionPart(const FleetSample& fleet, int nPart, QByteArray& out)
{
    // Built anew on each call, so a part depends on no earlier one. A part number out of range
    // adds nothing.
    const std::vector<QByteArray> keys = DeviceKeys(fleet);
    if (nPart == 0)
        WriteDevicePart(fleet, keys, out);
    else if (nPart >= 1 && nPart < kExpositionParts)
        WritePortPart(fleet, keys, kPortFamilies[nPart - 1], out);
}

// Gives the same text as asking for the parts one after the other with the same sample. The buffer
// is not cleared first.
void WriteExposition(const FleetSample& fleet, QByteArray& out)
{
    for (int part = 0; part < kExpositionParts; ++part)
        WriteExpositionPart(fleet, part, out);
}
