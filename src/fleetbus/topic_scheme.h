// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fleet broker's topic names: what a collector publishes under
// <prefix>/<id>/ and the command topics it takes, parsed strictly so that
// a malformed or foreign topic is refused rather than guessed at.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

inline constexpr char kDefaultTopicPrefix[] = "tavimoor";

// A prefix or collector id is one topic level: not empty, at most 64
// bytes of UTF-8, no '/', '+', '#', control characters, no leading '$'.
bool IsValidTopicLevel(const QString& level);

struct TopicRoot {
    QString strPrefix;
    QString strId;
};

QByteArray StatusTopic(const TopicRoot& root);
QByteArray EventsTopic(const TopicRoot& root);
// macText as the console shows it ("00-90-e8-01-02-03"); ports count from 1.
QByteArray DeviceTopic(const TopicRoot& root, const QByteArray& macText);
QByteArray PortTopic(const TopicRoot& root, const QByteArray& macText, int nPort);
QByteArray ResetTopic(const TopicRoot& root, const QByteArray& macText, int nPort);
QByteArray ScopeLeaseTopic(const TopicRoot& root, const QByteArray& macText, int nPort);
QByteArray ScopeRecordsTopic(const TopicRoot& root, const QByteArray& macText, int nPort);
// The filters a collector subscribes to for its commands.
QByteArray ResetFilter(const TopicRoot& root);
QByteArray ScopeLeaseFilter(const TopicRoot& root);
// The retained state under the collector's devices: .../devices/+ and
// .../devices/+/ports/+ (not devices/#, which would bring each command twice).
QList<QByteArray> DeviceStateFilters(const TopicRoot& root);
// The MAC of a retained state topic of this collector (a device or one of
// its ports); nothing for any other topic.
std::optional<QByteArray> StateTopicMac(const TopicRoot& root, const QByteArray& topic);
// Where replies to this collector's commands may go: <prefix>/<id>/replies/#.
QByteArray ReplyFilter(const TopicRoot& root);

enum class CommandKind { Reset, ScopeLease };

struct CommandTopic {
    CommandKind kind = CommandKind::Reset;
    QByteArray macText;
    int nPort = 0;
};

// A command topic of this collector: its own root, a MAC in the console's
// lower-case form, a port 1 to 48 without leading zeros. Anything else
// (another collector, wildcards, extra levels) gives nothing.
std::optional<CommandTopic> ParseCommandTopic(const TopicRoot& root, const QByteArray& topic);
// A response topic a requester asked for is used only when it lies under
// this collector's replies/ level and holds no wildcard, so a request
// cannot make the collector publish anywhere else.
bool IsAllowedReplyTopic(const TopicRoot& root, const QByteArray& topic);
// "xx-xx-xx-xx-xx-xx" in lower-case hex.
bool IsMacText(const QByteArray& text);

// What a console reads under a prefix: <prefix>/<id>/status, .../events,
// .../devices/<mac>, .../devices/<mac>/ports/<n>, .../scope/records of a
// port and .../replies/<level>. Commands (reset, lease) and anything
// malformed give nothing.
enum class FleetTopicKind { Status, Events, Device, Port, ScopeRecords, Reply };

struct FleetTopic {
    FleetTopicKind kind = FleetTopicKind::Status;
    QString strCollector;
    QByteArray macText;
    int nPort = 0;
};

std::optional<FleetTopic> ParseFleetTopic(const QString& strPrefix, const QByteArray& topic);
struct TopicFilter {
    QByteArray filter;
    int nQos = 1;
    bool operator==(const TopicFilter& other) const { return nQos == other.nQos && filter == other.filter; }
};
// The filters a console subscribes to: every collector's status, retained
// state (with the scope records under it) and events, and the replies to
// this console (strReplyLevel, one topic level). The device state comes at
// QoS 0: it is retained and published again in full, so a console need not
// acknowledge each of its many messages.
QList<TopicFilter> FleetFilters(const QString& strPrefix, const QString& strReplyLevel);
QByteArray ReplyTopic(const TopicRoot& root, const QString& strReplyLevel);
