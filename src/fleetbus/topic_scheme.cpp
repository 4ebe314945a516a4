// SPDX-License-Identifier: GPL-3.0-or-later
#include "topic_scheme.h"

#include "devlink/wire.h"

#include <QList>

namespace {

// Both limits count UTF-8 bytes, not characters; the parsers check the topic limit before they
// split anything.
constexpr int kMaxLevelBytes = 64;
constexpr int kMaxTopicBytes = 1024;

QByteArray Root(const TopicRoot& root)
{
    return root.strPrefix.toUtf8() + '/' + root.strId.toUtf8();
}

QByteArray PortBase(const TopicRoot& root, const QByteArray& macText, int nPort)
{
    return DeviceTopic(root, macText) + "/ports/" + QByteArray::number(nPort);
}

// One or two digits without a leading zero, so each port has a single spelling: "7" is taken,
// "07", "0" and "100" are not. The length check also keeps toInt far from overflow. nPort is
// written before the range check, so a caller must not use it after false.
bool ParsePortLevel(const QByteArray& level, int& nPort)
{
    if (level.isEmpty() || level.size() > 2 || level[0] == '0')
        return false;
    for (char c : level) {
        if (c < '0' || c > '9')
            return false;
    }
    nPort = level.toInt();
    return nPort >= 1 && nPort <= kMaxPorts;
}

} // namespace

bool IsValidTopicLevel(const QString& level)
{
    // The length is measured after encoding: 40 characters of two bytes each make 80 bytes and are
    // refused.
    const QByteArray bytes = level.toUtf8();
    if (bytes.isEmpty() || bytes.size() > kMaxLevelBytes || bytes[0] == '$')
        return false;
    // The loop sees UTF-16 units, so a character outside the basic plane shows up as surrogates
    // and is refused. U+FFFD is refused because it is what decoding puts in place of broken bytes.
    for (const QChar c : level) {
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#')
            || c.category() == QChar::Other_Control || c.isSurrogate() || c == QChar(0xFFFD))
            return false;
    }
    return true;
}

QByteArray StatusTopic(const TopicRoot& root)
{
    return Root(root) + "/status";
}

QByteArray EventsTopic(const TopicRoot& root)
{
    return Root(root) + "/events";
}

QByteArray DeviceTopic(const TopicRoot& root, const QByteArray& macText)
{
    return Root(root) + "/devices/" + macText;
}

QByteArray PortTopic(const TopicRoot& root, const QByteArray& macText, int nPort)
{
    return PortBase(root, macText, nPort);
}

QByteArray ResetTopic(const TopicRoot& root, const QByteArray& macText, int nPort)
{
    return PortBase(root, macText, nPort) + "/reset";
}

QByteArray ScopeLeaseTopic(const TopicRoot& root, const QByteArray& macText, int nPort)
{
    return PortBase(root, macText, nPort) + "/scope/lease";
}

QByteArray ScopeRecordsTopic(const TopicRoot& root, const QByteArray& macText, int nPort)
{
    return PortBase(root, macText, nPort) + "/scope/records";
}

// Each '+' matches exactly one level, so this one filter covers every device and port of the
// collector.
QByteArray ResetFilter(const TopicRoot& root)
{
    return Root(root) + "/devices/+/ports/+/reset";
}

QByteArray ScopeLeaseFilter(const TopicRoot& root)
{
    return Root(root) + "/devices/+/ports/+/scope/lease";
}

QList<QByteArray> DeviceStateFilters(const TopicRoot& root)
{
    return {Root(root) + "/devices/+", Root(root) + "/devices/+/ports/+"};
}

std::optional<QByteArray> StateTopicMac(const TopicRoot& root, const QByteArray& topic)
{
    const QByteArray base = Root(root) + "/devices/";
    if (topic.size() > kMaxTopicBytes || !topic.startsWith(base))
        return std::nullopt;
    // split returns at least one part even for an empty tail, so levels[0] can be read before the
    // count is checked.
    const QList<QByteArray> levels = topic.mid(base.size()).split('/');
    // Filled by ParsePortLevel only as part of the check; the number itself is not returned.
    int nPort = 0;
    if (!IsMacText(levels[0]))
        return std::nullopt;
    // One level is a device, three are a port. A command such as <mac>/ports/3/reset has four
    // levels and gives nothing.
    if (levels.size() == 1 || (levels.size() == 3 && levels[1] == "ports" && ParsePortLevel(levels[2], nPort)))
        return levels[0];
    return std::nullopt;
}

QByteArray ReplyFilter(const TopicRoot& root)
{
    return Root(root) + "/replies/#";
}

bool IsMacText(const QByteArray& text)
{
    // Six pairs of digits and five dashes make 17 characters, with the dashes at indexes 2, 5, 8,
    // 11 and 14. Upper-case hex is refused, so a MAC has one spelling and can be compared as
    // bytes.
    if (text.size() != 17)
        return false;
    for (int i = 0; i < 17; ++i) {
        const char c = text[i];
        if (i % 3 == 2) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::optional<CommandTopic> ParseCommandTopic(const TopicRoot& root, const QByteArray& topic)
{
    const QByteArray base = Root(root) + "/devices/";
    if (topic.size() > kMaxTopicBytes || !topic.startsWith(base))
        return std::nullopt;
    const QList<QByteArray> levels = topic.mid(base.size()).split('/');
    // mac / ports / n / reset   or   mac / ports / n / scope / lease
    if (levels.size() < 4 || !IsMacText(levels[0]) || levels[1] != "ports")
        return std::nullopt;
    CommandTopic command;
    command.macText = levels[0];
    if (!ParsePortLevel(levels[2], command.nPort))
        return std::nullopt;
    // The level counts must match exactly: a trailing slash adds an empty fifth level, so
    // <mac>/ports/3/reset/ is neither a reset nor a lease.
    if (levels.size() == 4 && levels[3] == "reset")
        command.kind = CommandKind::Reset;
    else if (levels.size() == 5 && levels[3] == "scope" && levels[4] == "lease")
        command.kind = CommandKind::ScopeLease;
    else
        return std::nullopt;
    return command;
}

bool IsAllowedReplyTopic(const TopicRoot& root, const QByteArray& topic)
{
    const QByteArray base = Root(root) + "/replies/";
    if (topic.size() <= base.size() || topic.size() > kMaxTopicBytes || !topic.startsWith(base))
        return false;
    const QString tail = QString::fromUtf8(topic.mid(base.size()));
    // Broken bytes do not survive decoding and encoding again unchanged, so a difference shows
    // that the topic was not proper UTF-8.
    if (tail.toUtf8() != topic.mid(base.size()))
        return false; // not valid UTF-8
    // A reply topic may have several levels, but each must pass on its own, so "a//b" fails on its
    // empty level and "a/+" on the wildcard.
    for (const QString& level : tail.split(QLatin1Char('/'))) {
        if (!IsValidTopicLevel(level))
            return false;
    }
    return true;
}

std::optional<FleetTopic> ParseFleetTopic(const QString& strPrefix, const QByteArray& topic)
{
    // The base ends after the prefix, so the collector's id is the first level and is read from
    // the topic instead of being given.
    const QByteArray base = strPrefix.toUtf8() + '/';
    if (topic.size() > kMaxTopicBytes || !topic.startsWith(base))
        return std::nullopt;
    const QList<QByteArray> levels = topic.mid(base.size()).split('/');
    FleetTopic parsed;
    parsed.strCollector = QString::fromUtf8(levels[0]);
    if (parsed.strCollector.toUtf8() != levels[0] || !IsValidTopicLevel(parsed.strCollector))
        return std::nullopt;
    // The count includes the collector's level: a device topic has 3 levels, a port 5 and its
    // scope records 7.
    const qsizetype n = levels.size();
    if (n == 2 && levels[1] == "status")
        parsed.kind = FleetTopicKind::Status;
    else if (n == 2 && levels[1] == "events")
        parsed.kind = FleetTopicKind::Events;
    else if (n == 3 && levels[1] == "replies" && IsValidTopicLevel(QString::fromUtf8(levels[2])))
        parsed.kind = FleetTopicKind::Reply;
    else if (n >= 3 && levels[1] == "devices" && IsMacText(levels[2])) {
        // The test for fewer than 5 levels comes before levels[4] is read, so a topic cut off
        // after "ports" gives nothing instead of reading past the list.
        parsed.macText = levels[2];
        if (n == 3)
            parsed.kind = FleetTopicKind::Device;
        else if (n < 5 || levels[3] != "ports" || !ParsePortLevel(levels[4], parsed.nPort))
            return std::nullopt;
        else if (n == 5)
            parsed.kind = FleetTopicKind::Port;
        else if (n == 7 && levels[5] == "scope" && levels[6] == "records")
            parsed.kind = FleetTopicKind::ScopeRecords;
        else
            return std::nullopt;
    } else
        return std::nullopt;
    return parsed;
}

QList<TopicFilter> FleetFilters(const QString& strPrefix, const QString& strReplyLevel)
{
    // The '+' takes in every collector. devices/# also brings the reset and lease commands below
    // the ports, for which ParseFleetTopic gives nothing.
    const QByteArray base = strPrefix.toUtf8() + "/+/";
    return {{base + "status", 1},
            {base + "devices/#", 0},
            {base + "events", 1},
            {base + "replies/" + strReplyLevel.toUtf8(), 1}};
}

// With the collector's id in root this gives a topic that the replies filter of FleetFilters
// matches, so both must be built from the same reply level.
QByteArray ReplyTopic(const TopicRoot& root, const QString& strReplyLevel)
{
    return Root(root) + "/replies/" + strReplyLevel.toUtf8();
}
