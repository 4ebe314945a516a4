// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet_payloads.h"

#include "devlink/wire.h"
#include "topic_scheme.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

namespace {

// Reads the broker's JSON into the fleet types and refuses a message as a whole when a field is
// unsound. Object checks size and syntax, then CFieldReader copies fields into a result that
// starts with its defaults and remembers whether one was bad. The Parse functions read their
// fields first and ask IsSound afterwards, together with checks such as the MAC or port number
// matching the topic. CompleteScopeRecords is the exception: its payload is binary, and it keeps
// the intact records at the front of a damaged one.
constexpr qsizetype kMaxTextChars = 256;
constexpr qsizetype kMaxReplyPayload = 2048;

// Valid JSON that is not an object, such as an array, is refused as well. Replies pass their own
// limit in place of the default.
std::optional<QJsonObject> Object(const QByteArray& payload, qsizetype nLimit = kMaxStatePayload)
{
    if (payload.isEmpty() || payload.size() > nLimit)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Reads the fields of one object: a field that is absent keeps its default,
// one of the wrong type or out of range spoils the whole message.
class CFieldReader {
public:
    // Keeps a reference, not a copy: the object must outlive the reader. That is why
    // ParsePortPayload holds its nested objects in named variables.
    explicit CFieldReader(const QJsonObject& object) : m_object(object) {}
    // Once false it stays false, so asking once after the last field is enough.
    bool IsSound() const { return m_bSound; }

    // With bNullable false a null spoils the message, but an absent key still does not; a caller
    // that needs the field must check the value itself.
    void Text(const char* key, QString& out, bool bNullable = true)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || (bNullable && value.isNull()))
            return;
        // The length counts UTF-16 units: 256 still pass, 257 do not.
        if (!value.isString() || value.toString().size() > kMaxTextChars) {
            m_bSound = false;
            return;
        }
        out = value.toString();
    }
    // Accepts 0 to nMax, both included. nMax must fit into T, or the cast at the end would change
    // the value.
    template <typename T>
    void Whole(const char* key, T& out, qint64 nMax)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return;
        // toInteger gives its default for a number with a fraction, so 2.5 becomes -1 and is
        // refused just like a text or a negative number.
        const qint64 n = value.isDouble() ? value.toInteger(-1) : -1;
        if (n < 0 || n > nMax) {
            m_bSound = false;
            return;
        }
        out = T(n);
    }
    // Unlike the text and number fields, a flag does not accept null.
    void Flag(const char* key, bool& out)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined())
            return;
        if (!value.isBool())
            m_bSound = false;
        out = value.toBool();
    }
    void Time(const char* key, QDateTime& out)
    {
        // Going through Text means absent, null and "" leave the time as it was. A null lost_since
        // therefore stays an invalid time, which says "not lost".
        QString text;
        Text(key, text);
        if (text.isEmpty())
            return;
        out = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!out.isValid())
            m_bSound = false;
    }
    void Rate(const char* key, double& out)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return;
        // Written as a negated >= so that NaN, for which each comparison is false, would be
        // refused too.
        if (!value.isDouble() || !(value.toDouble() >= 0) || !std::isfinite(value.toDouble())) {
            m_bSound = false;
            return;
        }
        out = value.toDouble();
    }
    // A nested object; absent: an empty one (bPresent false).
    QJsonObject Nested(const char* key, bool& bPresent)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        bPresent = value.isObject();
        // A null counts as the wrong type here; only a missing key means that there is no such
        // object.
        if (!value.isUndefined() && !value.isObject())
            m_bSound = false;
        return value.toObject();
    }

private:
    const QJsonObject& m_object;
    bool m_bSound = true;
};

// Knows exactly the words that DemonText in bus_payloads.cpp writes, in lower case. Another word
// gives nullopt, which is not the same as DemonState::Unknown.
std::optional<DemonState> DemonNamed(const QString& word)
{
    if (word == QLatin1String("unknown"))
        return DemonState::Unknown;
    if (word == QLatin1String("disabled"))
        return DemonState::Disabled;
    if (word == QLatin1String("terminated"))
        return DemonState::Terminated;
    if (word == QLatin1String("started"))
        return DemonState::Started;
    return std::nullopt;
}

} // namespace

std::uint8_t DemonStatusByte(DemonState state)
{
    switch (state) {
    case DemonState::Terminated: return 1;
    case DemonState::Started: return 2;
    // Unknown shares 0 with Disabled, so the byte alone cannot tell the two apart.
    case DemonState::Unknown:
    case DemonState::Disabled: break;
    }
    return 0;
}

std::optional<FleetCollectorStatus> ParseStatusPayload(const QByteArray& payload)
{
    const std::optional<QJsonObject> object = Object(payload);
    if (!object)
        return std::nullopt;
    CFieldReader fields(*object);
    QString state;
    FleetCollectorStatus status;
    // A missing state stays empty and fails the comparison with "online" and "offline" below,
    // which makes the field mandatory.
    fields.Text("state", state, false);
    fields.Text("version", status.strVersion);
    // Up to 1048576. The offline payload carries only the state, so the remaining fields keep
    // their defaults.
    fields.Whole("slots", status.nSlots, 1 << 20);
    fields.Time("started", status.started);
    if (!fields.IsSound() || (state != QLatin1String("online") && state != QLatin1String("offline")))
        return std::nullopt;
    status.bOnline = state == QLatin1String("online");
    return status;
}

std::optional<FleetDeviceInfo> ParseDevicePayload(const QByteArray& payload, const QByteArray& macText)
{
    const std::optional<QJsonObject> object = Object(payload);
    if (!object)
        return std::nullopt;
    CFieldReader fields(*object);
    FleetDeviceInfo device;
    QString mac;
    fields.Text("mac", mac, false);
    fields.Text("name", device.strName);
    fields.Text("group", device.strGroup);
    fields.Text("location", device.strLocation);
    fields.Text("ip", device.strIp);
    fields.Text("model", device.strModel);
    fields.Whole("ports", device.nPorts, kMaxPorts);
    fields.Whole("active_ports", device.nActivePorts, kMaxPorts);
    fields.Time("starting_time", device.startingTime);
    fields.Flag("connected", device.bConnected);
    fields.Text("peer", device.strPeer);
    fields.Time("last_seen", device.lastSeen);
    fields.Time("lost_since", device.lostSince);
    // The MAC in the payload must equal the one in the topic to the letter, including case, so a
    // message cannot describe a device other than the one it is filed under.
    if (!fields.IsSound() || mac.toLatin1() != macText)
        return std::nullopt;
    device.macText = macText;
    return device;
}

std::optional<FleetPortInfo> ParsePortPayload(const QByteArray& payload, int nPort)
{
    const std::optional<QJsonObject> object = Object(payload);
    if (!object)
        return std::nullopt;
    CFieldReader fields(*object);
    FleetPortInfo port;
    // A message without the key passes as "unknown"; an explicit null does not.
    QString demon = QStringLiteral("unknown");
    fields.Whole("port", port.nPort, kMaxPorts);
    fields.Text("demon", demon, false);
    // A missing section yields an empty object, and reading that leaves the defaults and stays
    // sound, so the fields below need no branches.
    const QJsonObject settingsObject = fields.Nested("settings", port.bHasSettings);
    const QJsonObject countersObject = fields.Nested("counters", port.bHasCounters);
    bool bHasRates = false;
    const QJsonObject ratesObject = fields.Nested("rates", bHasRates);
    CFieldReader settings(settingsObject);
    settings.Text("name", port.settings.strName);
    settings.Text("type", port.settings.strType);
    settings.Text("protocol", port.settings.strProtocol);
    settings.Text("remote", port.settings.strRemote);
    // The limit is the largest 32-bit value, 4294967295.
    settings.Whole("speed", port.settings.nSpeed, std::numeric_limits<std::uint32_t>::max());
    settings.Text("data", port.settings.strData);
    settings.Text("parity", port.settings.strParity);
    settings.Text("stop", port.settings.strStop);
    // Counters are whole numbers; beyond 2^53 a JSON number is no longer
    // exact, which a 64-bit byte count takes centuries to reach.
    constexpr qint64 kMaxCount = std::numeric_limits<qint64>::max();
    CFieldReader counters(countersObject);
    counters.Whole("tx_bytes", port.counters.txBytes, kMaxCount);
    counters.Whole("rx_bytes", port.counters.rxBytes, kMaxCount);
    counters.Whole("rx_parity", port.counters.rxParity, kMaxCount);
    counters.Whole("rx_framing", port.counters.rxFraming, kMaxCount);
    counters.Whole("rx_overrun", port.counters.rxOverrun, kMaxCount);
    CFieldReader rates(ratesObject);
    rates.Rate("tx_bytes_per_second", port.dTxRate);
    rates.Rate("rx_bytes_per_second", port.dRxRate);
    const std::optional<DemonState> state = DemonNamed(demon);
    // Each reader keeps its own verdict, so the four are asked separately; a reader added later
    // has to be asked here too.
    if (!fields.IsSound() || !settings.IsSound() || !counters.IsSound() || !rates.IsSound() || !state
        || port.nPort != nPort)
        return std::nullopt;
    port.demon = *state;
    return port;
}

std::optional<FleetEvent> ParseEventPayload(const QByteArray& payload, const QString& strCollector)
{
    const std::optional<QJsonObject> object = Object(payload);
    if (!object)
        return std::nullopt;
    CFieldReader fields(*object);
    QString kind;
    QString mac;
    QString name;
    QString group;
    QString ip;
    QString previous;
    QString demon = QStringLiteral("unknown");
    QString reason;
    // The collector comes from the topic, since the payload does not name it.
    FleetEvent fleetEvent{strCollector, {}};
    // Refers into fleetEvent, so filling event fills the result.
    DeviceEvent& event = fleetEvent.event;
    fields.Text("kind", kind, false);
    fields.Time("time", event.time);
    fields.Text("mac", mac);
    fields.Text("name", name);
    fields.Text("group", group);
    fields.Text("ip", ip);
    fields.Text("peer", event.peer);
    fields.Text("earlier_peer", event.earlierPeer);
    fields.Text("previous", previous);
    fields.Whole("port", event.nPort, kMaxPorts);
    fields.Text("demon", demon);
    fields.Text("reason", reason);
    const std::optional<DemonState> state = DemonNamed(demon);
    // The MAC may be missing, but one that is given must be well formed.
    if (!fields.IsSound() || !state || (!mac.isEmpty() && !IsMacText(mac.toLatin1())))
        return std::nullopt;
    // The collector's own word is not a DeviceEventKind, so it is mapped to Command with a text
    // made here: port 3 gives "Reset Count done: port 3".
    if (kind == QLatin1String("reset_done")) {
        event.kind = DeviceEventKind::Command;
        event.reason = QStringLiteral("Reset Count done: port %1").arg(event.nPort);
    } else if (const std::optional<DeviceEventKind> known = DeviceEventKindNamed(kind.toLatin1())) {
        event.kind = *known;
        event.reason = reason;
    } else {
        return std::nullopt;
    }
    // A reason that matches none of the three does not refuse the event: refusal keeps its default
    // and the text remains in event.reason.
    if (event.kind == DeviceEventKind::Refused)
        for (const RefusalReason refusal :
             {RefusalReason::Full, RefusalReason::Access, RefusalReason::IdentifyTimeout}) {
            if (reason == QLatin1String(RefusalReasonName(refusal)))
                event.refusal = refusal;
        }
    event.mac = mac.toLatin1();
    // The sender has already decoded these texts, so they go back to bytes as UTF-8; Latin-1 would
    // lose characters outside its range.
    event.name = name.toUtf8();
    event.group = group.toUtf8();
    event.ip = ip.toLatin1();
    event.previous = previous.toUtf8();
    event.demonStatus = DemonStatusByte(*state);
    return fleetEvent;
}

std::optional<FleetReply> ParseReplyPayload(const QByteArray& payload)
{
    const std::optional<QJsonObject> object = Object(payload, kMaxReplyPayload);
    if (!object)
        return std::nullopt;
    CFieldReader fields(*object);
    QString result;
    FleetReply reply;
    fields.Text("result", result, false);
    fields.Text("reason", reply.strReason);
    // A missing result stays empty and is refused here; a missing reason is accepted.
    if (!fields.IsSound() || (result != QLatin1String("done") && result != QLatin1String("refused")))
        return std::nullopt;
    reply.bDone = result == QLatin1String("done");
    return reply;
}

// Returns the whole records from the front of the payload and sets bDamaged when something after
// them does not add up. An empty payload is not damaged, while one over the limit is dropped
// entirely.
QByteArray CompleteScopeRecords(const QByteArray& payload, bool& bDamaged)
{
    bDamaged = payload.size() > kMaxRecordsPayload;
    if (bDamaged)
        return {};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(payload.constData());
    const qsizetype nSize = payload.size();
    qsizetype at = 0;
    ScopeRecordHead head{};
    while (at < nSize) {
        // The head is decoded first because dataLength is only meaningful after that. The sizes
        // are signed, so too few remaining bytes give a small or negative number instead of
        // wrapping round to a huge one.
        if (!DecodeScopeHead(bytes + at, std::size_t(nSize - at), head)
            || nSize - at - kScopeHeadSize < qsizetype(head.dataLength)) {
            bDamaged = true;
            break;
        }
        // Moves on only past a record that is complete: if a record with 10 data bytes is followed
        // by one that is cut short, at stays at kScopeHeadSize + 10.
        at += kScopeHeadSize + head.dataLength;
    }
    // An intact payload is returned as it is, sharing its data; only a damaged one is cut to a new
    // array.
    return at == nSize ? payload : payload.left(at);
}
