// SPDX-License-Identifier: GPL-3.0-or-later
#include "bus_payloads.h"

#include "devlink/device_text.h"
#include "overview/overview_texts.h"
#include "port/port_column_texts.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Turns the collector's plain values into the JSON published on the broker, and reads the one
// payload that comes the other way, the lease request. The payload builders put a QJsonObject
// together and pass it to Json, while small helpers settle how times, device texts, demon states
// and rates are written. What is not known is written as null, as the word "unknown", or by
// leaving the key out, so a reader can tell it from a real zero. The functions share no state and
// can be called in any order.
constexpr qsizetype kMaxLeasePayload = 1024;
// Counted in QString's UTF-16 units, not in the bytes of the payload.
constexpr qsizetype kMaxHolderChars = 128;

// QJsonObject keeps its keys sorted, so the order in which the callers list them does not show in
// the output.
QByteArray Json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An invalid time becomes null, so the key stays in the object and lost_since, for one, can say
// "not lost".
QJsonValue TimeValue(const QDateTime& time)
{
    return time.isValid() ? QJsonValue(Rfc3339Text(time)) : QJsonValue(QJsonValue::Null);
}

QString Text(const QByteArray& deviceBytes)
{
    return DisplayText(deviceBytes);
}

// A bare char pointer carries no length, so the field's width has to come along.
QString Field(const char* field, int width)
{
    return Text(FieldBytes(field, width));
}

QString DemonText(bool bKnown, std::uint8_t status)
{
    // Tested before the status, because a port without a report still holds the default 0 and
    // would otherwise be told as "disabled".
    if (!bKnown)
        return QStringLiteral("unknown");
    switch (status) {
    case 0: return QStringLiteral("disabled");
    case 1: return QStringLiteral("terminated");
    case 2: return QStringLiteral("started");
    default: return QStringLiteral("unknown");
    }
}

QJsonValue Rate(double value)
{
    // Negative stands for not known yet: -1 becomes null, while 0 stays 0 for an idle line.
    return value < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

} // namespace

QString Rfc3339Text(const QDateTime& time)
{
    const int offset = time.offsetFromUtc();
    // Fixes the time to its own offset, so that the digits printed below and the suffix describe
    // the same moment.
    const QDateTime local = time.toOffsetFromUtc(offset);
    // The sign is taken off here and written separately: an offset of -12600 seconds gives 210
    // minutes, and from that "-03:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char(offset < 0 ? '-' : '+')
           + QStringLiteral("%1:%2")
                 .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray OnlineStatusPayload(const CollectorStatus& status)
{
    return Json({{QStringLiteral("state"), QStringLiteral("online")},
                 {QStringLiteral("version"), status.strVersion},
                 {QStringLiteral("slots"), status.nSlots},
                 {QStringLiteral("started"), TimeValue(status.started)}});
}

QByteArray OfflineStatusPayload()
{
    return Json({{QStringLiteral("state"), QStringLiteral("offline")}});
}

QByteArray DevicePayload(const DeviceState& device)
{
    // pInfo has to be set; it is not checked.
    const DeviceInfo& info = *device.pInfo;
    // Read as seconds since 1970 in UTC. The result is valid even for 0, so starting_time is never
    // null and a 0 shows as 1970-01-01T00:00:00.000+00:00.
    const QDateTime started = QDateTime::fromSecsSinceEpoch(qint64(info.startingTime), Qt::UTC);
    return Json({
        {QStringLiteral("mac"), QString::fromLatin1(MacText(info))},
        {QStringLiteral("name"), Field(info.name, kNameWidth)},
        {QStringLiteral("group"), Field(info.group, kNameWidth)},
        {QStringLiteral("location"), Field(info.location, kNameWidth)},
        {QStringLiteral("ip"), QString::fromLatin1(IpText(info.ip))},
        {QStringLiteral("model"), QString::fromLatin1(ModelLabel(info.portCount))},
        {QStringLiteral("ports"), int(info.portCount)},
        {QStringLiteral("active_ports"), device.nActivePorts},
        {QStringLiteral("starting_time"), TimeValue(started)},
        {QStringLiteral("connected"), device.bConnected},
        {QStringLiteral("peer"), device.strPeer.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(device.strPeer)},
        {QStringLiteral("last_seen"), TimeValue(device.lastSeen)},
        {QStringLiteral("lost_since"), TimeValue(device.lostSince)},
    });
}

QByteArray PortPayload(const PortState& port)
{
    QJsonObject object{
        {QStringLiteral("port"), port.nPort},
        {QStringLiteral("demon"), DemonText(port.bKnown, port.demonStatus)},
    };
    // Without settings the key is left out altogether, which ParsePortPayload reads as
    // bHasSettings false.
    if (port.pConfig) {
        // Takes the same texts as the settings table, so both word them alike. Only the name is
        // free device text and needs decoding; the speed goes out as a number.
        const SettingsRowTexts texts = MakeSettingsRowTexts(*port.pConfig);
        object.insert(QStringLiteral("settings"),
                      QJsonObject{{QStringLiteral("name"), Text(texts.name)},
                                  {QStringLiteral("type"), QString::fromLatin1(texts.type)},
                                  {QStringLiteral("protocol"), QString::fromLatin1(texts.protocol)},
                                  {QStringLiteral("remote"), QString::fromLatin1(texts.remoteServer)},
                                  {QStringLiteral("speed"), qint64(port.pConfig->speed)},
                                  {QStringLiteral("data"), QString::fromLatin1(texts.data)},
                                  {QStringLiteral("parity"), QString::fromLatin1(texts.parity)},
                                  {QStringLiteral("stop"), QString::fromLatin1(texts.stop)}});
    }
    // Before the first report the counters would be zeros that nobody measured, so counters and
    // rates are both left out.
    if (port.bKnown) {
        // QJsonValue has a constructor for qint64 but none for unsigned types, hence the casts.
        object.insert(QStringLiteral("counters"),
                      QJsonObject{{QStringLiteral("tx_bytes"), qint64(port.counters.txBytes)},
                                  {QStringLiteral("rx_bytes"), qint64(port.counters.rxBytes)},
                                  {QStringLiteral("rx_parity"), qint64(port.counters.rxParity)},
                                  {QStringLiteral("rx_framing"), qint64(port.counters.rxFraming)},
                                  {QStringLiteral("rx_overrun"), qint64(port.counters.rxOverrun)}});
        // Rates can still be null here, since a rate needs an earlier report to compare with.
        object.insert(QStringLiteral("rates"),
                      QJsonObject{{QStringLiteral("tx_bytes_per_second"), Rate(port.dTxRate)},
                                  {QStringLiteral("rx_bytes_per_second"), Rate(port.dRxRate)}});
    }
    return Json(object);
}

QByteArray EventPayload(const DeviceEvent& event)
{
    QJsonObject object{
        {QStringLiteral("kind"), QString::fromLatin1(DeviceEventKindName(event.kind))},
        {QStringLiteral("time"), TimeValue(event.time)},
        {QStringLiteral("mac"), QString::fromLatin1(event.mac)},
        {QStringLiteral("name"), Text(event.name)},
        {QStringLiteral("group"), Text(event.group)},
        {QStringLiteral("ip"), QString::fromLatin1(event.ip)},
    };
    // The fields from here on appear only where they mean something: peer when there is one, the
    // others by the kind of event.
    if (!event.peer.isEmpty())
        object.insert(QStringLiteral("peer"), event.peer);
    if (event.kind == DeviceEventKind::DuplicateMac)
        object.insert(QStringLiteral("earlier_peer"), event.earlierPeer);
    // Both kinds use the key "previous", but a group is device text that must be decoded, while an
    // address is plain Latin-1.
    if (event.kind == DeviceEventKind::GroupChanged)
        object.insert(QStringLiteral("previous"), Text(event.previous));
    if (event.kind == DeviceEventKind::AddressChanged)
        object.insert(QStringLiteral("previous"), QString::fromLatin1(event.previous));
    if (event.kind == DeviceEventKind::DemonStatus) {
        object.insert(QStringLiteral("port"), event.nPort);
        // The event itself carries the status, so it counts as known.
        object.insert(QStringLiteral("demon"), DemonText(true, event.demonStatus));
    }
    if (event.kind == DeviceEventKind::Refused)
        object.insert(QStringLiteral("reason"), QString::fromLatin1(RefusalReasonName(event.refusal)));
    return Json(object);
}

// "reset_done" is not taken from DeviceEventKindName; ParseEventPayload matches the word on its
// own, so the two must stay the same.
QByteArray ResetDoneEventPayload(const QDateTime& time, const QByteArray& macText, int nPort)
{
    return Json({{QStringLiteral("kind"), QStringLiteral("reset_done")},
                 {QStringLiteral("time"), TimeValue(time)},
                 {QStringLiteral("mac"), QString::fromLatin1(macText)},
                 {QStringLiteral("port"), nPort}});
}

QByteArray ReplyPayload(bool bDone, const QString& strReason)
{
    // When done, a reason passed in is dropped.
    if (bDone)
        return Json({{QStringLiteral("result"), QStringLiteral("done")}});
    return Json({{QStringLiteral("result"), QStringLiteral("refused")}, {QStringLiteral("reason"), strReason}});
}

std::optional<LeaseRequest> ParseLeasePayload(const QByteArray& payload)
{
    // The size is checked first, so an oversized payload is never parsed.
    if (payload.size() > kMaxLeasePayload)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue holder = object.value(QStringLiteral("holder"));
    const QJsonValue release = object.value(QStringLiteral("release"));
    if (!holder.isString() || holder.toString().isEmpty() || holder.toString().size() > kMaxHolderChars)
        return std::nullopt;
    // Absent is fine and means false, but null or "yes" refuses the whole request rather than
    // being taken as a renewal.
    if (!release.isUndefined() && !release.isBool())
        return std::nullopt;
    // {"holder":"a"} gives the holder "a" with bRelease false.
    return LeaseRequest{holder.toString(), release.toBool(false)};
}
