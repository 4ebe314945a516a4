// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet_file.h"

#include "devlink/device_text.h"
#include "sim_options.h"

#include <QFile>
#include <cstring>
#include <optional>

namespace {

// Parses the simulator's fleet description, a line-based text in which "device" opens an entry and
// "key = value" lines fill it. ReadFleetFile loads the text and ParseFleetText walks its lines,
// handing values to the small parsers here, which return false on bad input and leave the message
// to their caller. An entry is collected in a Pending and joins the fleet through Finish. SetText
// refuses a value as long as its field, which keeps room for the closing zero byte.
bool SetText(char* field, int width, const QByteArray& value)
{
    if (value.size() >= width)
        return false;
    std::memset(field, 0, std::size_t(width));
    std::memcpy(field, value.constData(), std::size_t(value.size()));
    return true;
}

// A word from the list, or a plain number.
bool ParseChoice(const QByteArray& text, const char* const* words, const std::uint8_t* values, int n, std::uint8_t& out)
{
    for (int k = 0; k < n; ++k) {
        if (text.compare(words[k], Qt::CaseInsensitive) == 0) {
            out = values[k];
            return true;
        }
    }
    bool ok = false;
    // Base 0 also accepts C-style prefixes, so "0x20" and "32" give the same value. Anything above
    // 255 is refused, not cut.
    const uint v = text.toUInt(&ok, 0);
    if (!ok || v > 0xFF)
        return false;
    out = std::uint8_t(v);
    return true;
}

// "8N1": data bits 5..8, parity N/O/E, stop bits 1 or 2.
bool ParseLineFormat(const QByteArray& text, std::uint8_t& out)
{
    if (text.size() != 3 || text[0] < '5' || text[0] > '8' || (text[2] != '1' && text[2] != '2'))
        return false;
    std::uint8_t parity = 0;
    switch (text.toUpper()[1]) {
    case 'N': parity = 0x00; break;
    case 'O': parity = 0x08; break;
    case 'E': parity = 0x10; break;
    default: return false;
    }
    // Data bits fill the lowest two bits, stop bits the third, parity the next two: "8N1" gives
    // 0x03, and "7E2" gives 2 + 0x04 + 0x10 = 0x16.
    out = std::uint8_t((text[0] - '5') | (text[2] == '2' ? 0x04 : 0) | parity);
    return true;
}

// Takes six comma-separated fields in the order name, interface, protocol, remote address and
// port, speed, line format. A name therefore cannot contain a comma. On failure the port may be
// partly filled, so the caller must drop it.
bool ParsePort(const QByteArray& value, PortConfig& port)
{
    static const char* const kInterfaceWords[] = {"RS232", "RS422", "RS485"};
    static const std::uint8_t kInterfaceValues[] = {0x00, 0x10, 0x20};
    static const char* const kProtocolWords[] = {"passive", "active", "telnet", "COM", "TTY", "Link"};
    static const std::uint8_t kProtocolValues[] = {0, 1, 2, 3, 4, 5};
    const QList<QByteArray> fields = value.split(',');
    if (fields.size() != 6)
        return false;
    std::memset(&port, 0, sizeof port);
    if (!SetText(port.name, kPortNameWidth, fields[0].trimmed())
        || !ParseChoice(fields[1].trimmed(), kInterfaceWords, kInterfaceValues, 3, port.interfaceType)
        || !ParseChoice(fields[2].trimmed(), kProtocolWords, kProtocolValues, 6, port.protocol)
        || !ParseLineFormat(fields[5].trimmed(), port.lineFormat))
        return false;
    const QList<QByteArray> remote = fields[3].trimmed().split(':');
    if (remote.size() != 2 || !ParseIpText(remote[0], port.remoteIp))
        return false;
    bool ok = false;
    const uint remotePort = remote[1].toUInt(&ok);
    if (!ok || remotePort > 0xFFFF)
        return false;
    port.remotePort = std::uint16_t(remotePort);
    // Read as 64 bits so that 4294967296 is seen as too large for the 32-bit field; a speed of 0
    // is refused too.
    const qulonglong speed = fields[4].trimmed().toULongLong(&ok);
    if (!ok || speed == 0 || speed > 0xFFFFFFFFull)
        return false;
    port.speed = std::uint32_t(speed);
    return true;
}

// The device being read, with marks for the two keys it cannot do without.
struct Pending {
    SimDeviceConfig device;
    bool bMac = false;
    bool bName = false;
};

bool Finish(Pending& pending, std::vector<SimDeviceConfig>& out, QString& reason)
{
    if (!pending.bMac || !pending.bName) {
        reason = QStringLiteral("device without mac or name");
        return false;
    }
    // The count is taken from the port lines read, so the two cannot disagree.
    pending.device.info.portCount = std::uint8_t(pending.device.ports.size());
    out.push_back(pending.device);
    return true;
}

} // namespace

bool ParseFleetText(const QByteArray& text, std::uint32_t nowSeconds, std::vector<SimDeviceConfig>& out, QString& error)
{
    std::vector<SimDeviceConfig> fleet;
    std::optional<Pending> pending;
    const QList<QByteArray> lines = text.split('\n');
    int lineNo = 0;
    QString reason;
    auto fail = [&](const QString& why) {
        error = QStringLiteral("line %1: %2").arg(lineNo).arg(why);
        return false;
    };
    for (const QByteArray& raw : lines) {
        ++lineNo;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Nothing closes an entry but the next "device" line or the end of the text. A missing mac
        // or name is thus reported at the line where the next device begins.
        if (line == "device") {
            if (pending && !Finish(*pending, fleet, reason))
                return fail(reason);
            if (int(fleet.size()) >= kMaxSimDevices)
                return fail(QStringLiteral("more than %1 devices").arg(kMaxSimDevices));
            pending.emplace();
            // The default start time; a "start" line replaces it.
            pending->device.info.startingTime = nowSeconds;
            continue;
        }
        // Only the first "=" divides the line, so a value may contain more. The test below catches
        // both a line without one (-1) and an empty key (0).
        const int eq = line.indexOf('=');
        if (eq <= 0)
            return fail(QStringLiteral("expected 'device' or 'key = value'"));
        if (!pending)
            return fail(QStringLiteral("'device' must come first"));
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        DeviceInfo& info = pending->device.info;
        bool ok = true;
        if (key == "mac") {
            ok = ParseMacText(value, info.mac);
            pending->bMac = ok;
        } else if (key == "name") {
            ok = !value.isEmpty() && SetText(info.name, kNameWidth, value);
            pending->bName = ok;
        } else if (key == "group") {
            ok = SetText(info.group, kNameWidth, value);
        } else if (key == "location") {
            ok = SetText(info.location, kNameWidth, value);
        } else if (key == "ip") {
            ok = ParseIpText(value, info.ip);
        } else if (key == "start") {
            const qulonglong v = value.toULongLong(&ok);
            ok = ok && v <= 0xFFFFFFFFull;
            if (ok)
                info.startingTime = std::uint32_t(v);
        } else if (key == "port") {
            // Tested before the line is parsed, so a surplus port is reported as such even when
            // its value is bad.
            if (pending->device.ports.size() >= std::size_t(kMaxPorts))
                return fail(QStringLiteral("more than %1 ports").arg(kMaxPorts));
            PortConfig port;
            ok = ParsePort(value, port);
            if (ok)
                pending->device.ports.push_back(port);
        } else {
            return fail(QStringLiteral("unknown key '%1'").arg(QString::fromLatin1(key)));
        }
        if (!ok)
            return fail(QStringLiteral("bad value for '%1'").arg(QString::fromLatin1(key)));
    }
    // The last device has no "device" line after it and is finished here.
    if (pending && !Finish(*pending, fleet, reason))
        return fail(reason);
    if (fleet.empty()) {
        error = QStringLiteral("no devices");
        return false;
    }
    // The caller's list is replaced only now; after any fault it is as it was.
    out = std::move(fleet);
    return true;
}

bool ReadFleetFile(const QString& path, std::uint32_t nowSeconds, std::vector<SimDeviceConfig>& out, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > kMaxFleetFileSize) {
        error = QStringLiteral("%1: larger than %2 bytes").arg(path).arg(kMaxFleetFileSize);
        return false;
    }
    QString reason;
    // The read is bounded as well, in case the file grows after its size was checked.
    if (!ParseFleetText(file.read(kMaxFleetFileSize), nowSeconds, out, reason)) {
        error = QStringLiteral("%1: %2").arg(path, reason);
        return false;
    }
    return true;
}
