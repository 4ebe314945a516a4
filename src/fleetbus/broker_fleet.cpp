// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker_fleet.h"

#include <QRandomGenerator>

namespace {

// Keeps a console's picture of the fleet current from the messages of one MQTT client, and sends
// resets and scope leases over that same client. OnMessage parses the topic and hands the payload
// to the matching Take method, which updates m_entries, m_collectors or m_events, or counts a
// refusal. What changed gathers in the m_pending members until m_flushTimer runs Flush, which
// emits it as one FleetChanged. Scope records and reset replies bypass that batch. Attach
// subscribes and then starts the client; Detach releases the leases before it stops the client.
QString MadeUpConsoleId()
{
    // The random number is padded to 16 hex digits: 255 would give "console-00000000000000ff".
    return QStringLiteral("console-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

// Works on its own copy, so m_config.client keeps what the caller set. A client id given there
// wins over the console id.
MqttClientConfig ClientConfig(MqttClientConfig config, const QString& strConsoleId)
{
    if (config.strClientId.isEmpty())
        config.strClientId = strConsoleId;
    // What a console would publish while away is refused or renewed instead.
    config.nQueueLimit = 0;
    return config;
}

} // namespace

// The initialisers build on one another: m_config and m_strConsoleId must be ready before
// m_client, m_resets and m_leases take them. C++ initialises members in the order the header
// declares them, so that order must not change.
CBrokerFleet::CBrokerFleet(BrokerFleetConfig config, QObject* parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_strConsoleId(m_config.strConsoleId.isEmpty() ? MadeUpConsoleId() : m_config.strConsoleId),
      m_client(ClientConfig(m_config.client, m_strConsoleId)),
      m_resets(m_client, m_config.strPrefix, m_strConsoleId, m_config.nResetTimeoutMs),
      m_leases(m_client, m_config.strPrefix, m_strConsoleId, m_config.leases)
{
    m_flushTimer.setSingleShot(true);
    // A negative setting counts as 0.
    m_flushTimer.setInterval(std::max(0, m_config.nBatchMs));
    connect(&m_flushTimer, &QTimer::timeout, this, &CBrokerFleet::Flush);
    connect(&m_client, &CMqttClient::MessageReceived, this, &CBrokerFleet::OnMessage);
    connect(&m_client, &CMqttClient::Connected, this, [this] { Q_EMIT ConnectionChanged(true, {}); });
    connect(&m_client, &CMqttClient::Disconnected, this, [this](const QString& reason) {
        // Comes before the signal, so a reset that a ConnectionChanged slot requests is not
        // abandoned along with the old ones.
        m_resets.AbandonAll();
        Q_EMIT ConnectionChanged(false, reason);
    });
    connect(&m_client, &CMqttClient::ConnectFailed, this,
            [this](const QString& reason) { Q_EMIT ConnectionChanged(false, reason); });
    connect(&m_resets, &CResetRequests::Answered, this, &CBrokerFleet::ResetAnswered);
    connect(&m_leases, &CScopeLeaseHolder::Refused, this, &CBrokerFleet::ScopeLeaseRefused);
}

CBrokerFleet::~CBrokerFleet()
{
    Detach();
}

bool CBrokerFleet::Attach(QString& error)
{
    // Both strings become part of the topic filters, so they are checked before anything is
    // subscribed; on failure the client is not started.
    if (!IsValidTopicLevel(m_config.strPrefix) || !IsValidTopicLevel(m_strConsoleId)) {
        error = QStringLiteral("the topic prefix and the console id must be single topic levels");
        return false;
    }
    for (const TopicFilter& filter : FleetFilters(m_config.strPrefix, m_strConsoleId))
        m_client.Subscribe(filter.filter, filter.nQos, true);
    return m_client.Start(error);
}

void CBrokerFleet::Detach()
{
    // A release has to go out through the client, so it comes before Stop. The destructor calls
    // Detach as well, so this can run a second time on the same object.
    m_leases.ReleaseAll();
    m_client.Stop();
}

QList<FleetDeviceKey> CBrokerFleet::DeviceKeys() const
{
    QList<FleetDeviceKey> keys;
    keys.reserve(m_nDevices);
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->bHasInfo)
            keys.push_back(it.key());
    }
    return keys;
}

const FleetDevice* CBrokerFleet::Device(const FleetDeviceKey& key) const
{
    const auto it = m_entries.constFind(key);
    // The pointer leads into m_entries. A later insert or removal there can invalidate it, so
    // callers should look the device up again rather than keep it.
    return it != m_entries.cend() && it->bHasInfo ? &it->device : nullptr;
}

const FleetCollectorStatus* CBrokerFleet::Collector(const QString& strCollector) const
{
    const auto it = m_collectors.constFind(strCollector);
    return it == m_collectors.cend() ? nullptr : &*it;
}

bool CBrokerFleet::IsCollectorOffline(const QString& strCollector) const
{
    const FleetCollectorStatus* status = Collector(strCollector);
    // A collector with no known status does not count as offline, so RequestReset treats it like
    // one that is online.
    return status && !status->bOnline;
}

quint64 CBrokerFleet::RequestReset(const FleetPortKey& port)
{
    return m_resets.Request(port, !IsCollectorOffline(port.device.strCollector));
}

void CBrokerFleet::OnMessage(const MqttMessage& message)
{
    // Commands of other consoles and anything malformed pass by.
    const std::optional<FleetTopic> topic = ParseFleetTopic(m_config.strPrefix, message.topic);
    if (!topic)
        return;
    switch (topic->kind) {
    case FleetTopicKind::Status: TakeStatus(*topic, message.payload); break;
    case FleetTopicKind::Device: TakeDevice(*topic, message.payload); break;
    case FleetTopicKind::Port: TakePort(*topic, message.payload); break;
    case FleetTopicKind::Events: TakeEvent(*topic, message.payload); break;
    case FleetTopicKind::ScopeRecords: TakeRecords(*topic, message.payload); break;
    case FleetTopicKind::Reply: m_resets.TakeReply(topic->strCollector, message); break;
    }
}

void CBrokerFleet::TakeStatus(const FleetTopic& topic, const QByteArray& payload)
{
    if (payload.isEmpty()) {
        // The status was cleared: nothing is known of the collector any
        // more, its devices stay as they were last told.
        if (m_collectors.remove(topic.strCollector) == 0)
            return;
    } else {
        const std::optional<FleetCollectorStatus> status = ParseStatusPayload(payload);
        // The limit holds back new collectors only; one already known is still updated when the
        // table is full.
        if (!status || (!m_collectors.contains(topic.strCollector) && m_collectors.size() >= m_config.nMaxCollectors)) {
            Refuse();
            return;
        }
        const FleetCollectorStatus* before = Collector(topic.strCollector);
        // Must be worked out before the insert below, which overwrites the very status that before
        // points to.
        const bool bStateChanged = !before || before->bOnline != status->bOnline;
        m_collectors.insert(topic.strCollector, *status);
        // Only details such as the version may differ here, so the collector is reported without
        // marking its devices.
        if (!bStateChanged) {
            m_pendingCollectors.insert(topic.strCollector);
            ScheduleFlush();
            return;
        }
    }
    m_pendingCollectors.insert(topic.strCollector);
    // Going online or offline, or losing the status, changes how the collector's devices are to be
    // read, so they are reported as changed too. This walks the whole table, which is why the
    // plain update above returns early.
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->bHasInfo && it.key().strCollector == topic.strCollector)
            MarkChanged(it.key());
    }
    ScheduleFlush();
}

CBrokerFleet::Entry* CBrokerFleet::EntryFor(const FleetDeviceKey& key)
{
    const auto it = m_entries.find(key);
    if (it != m_entries.end())
        return &*it;
    // Entries that hold only ports count towards the limit too. The returned pointer is good only
    // until the next insert or removal in m_entries.
    if (m_entries.size() >= m_config.nMaxDevices)
        return nullptr;
    return &*m_entries.insert(key, Entry{});
}

void CBrokerFleet::DropEntryIfEmpty(const FleetDeviceKey& key)
{
    const auto it = m_entries.find(key);
    // Without this, an entry whose last port was cleared before its device was ever told would go
    // on using up room under nMaxDevices.
    if (it != m_entries.end() && !it->bHasInfo && it->device.ports.empty())
        m_entries.erase(it);
}

void CBrokerFleet::TakeDevice(const FleetTopic& topic, const QByteArray& payload)
{
    const FleetDeviceKey key{topic.strCollector, topic.macText};
    if (payload.isEmpty()) {
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            return;
        // An entry that held only ports was never counted or announced, so it goes without a
        // signal.
        if (it->bHasInfo) {
            --m_nDevices;
            MarkRemoved(key);
        }
        // The ports kept for the device go with its entry.
        m_entries.erase(it);
        return;
    }
    std::optional<FleetDeviceInfo> info = ParseDevicePayload(payload, topic.macText);
    // EntryFor runs only after the payload has parsed, so a malformed message cannot leave an
    // empty entry behind.
    Entry* pEntry = info ? EntryFor(key) : nullptr;
    if (!pEntry) {
        Refuse();
        return;
    }
    // Only the first message of a device raises the count; an update finds bHasInfo already set.
    if (!pEntry->bHasInfo)
        ++m_nDevices;
    pEntry->bHasInfo = true;
    pEntry->device.info = std::move(*info);
    MarkChanged(key);
}

void CBrokerFleet::TakePort(const FleetTopic& topic, const QByteArray& payload)
{
    const FleetDeviceKey key{topic.strCollector, topic.macText};
    if (payload.isEmpty()) {
        const auto it = m_entries.find(key);
        if (it == m_entries.end() || it->device.ports.erase(topic.nPort) == 0)
            return;
        if (it->bHasInfo)
            MarkChanged(key);
        DropEntryIfEmpty(key);
        return;
    }
    std::optional<FleetPortInfo> port = ParsePortPayload(payload, topic.nPort);
    Entry* pEntry = port ? EntryFor(key) : nullptr;
    if (!pEntry) {
        Refuse();
        return;
    }
    pEntry->device.ports[topic.nPort] = std::move(*port);
    // Ports that come before their device are kept silently; the MarkChanged in TakeDevice then
    // announces them together with it.
    if (pEntry->bHasInfo)
        MarkChanged(key);
}

void CBrokerFleet::TakeEvent(const FleetTopic& topic, const QByteArray& payload)
{
    std::optional<FleetEvent> event = ParseEventPayload(payload, topic.strCollector);
    if (!event) {
        Refuse();
        return;
    }
    m_events.push_back(*event);
    while (int(m_events.size()) > m_config.nEventLimit)
        m_events.pop_front();
    m_pendingEvents.push_back(std::move(*event));
    // The waiting events have the same limit: with a limit of 100 and 130 events in one batch, the
    // signal carries the last 100.
    while (int(m_pendingEvents.size()) > m_config.nEventLimit)
        m_pendingEvents.pop_front();
    ScheduleFlush();
}

void CBrokerFleet::TakeRecords(const FleetTopic& topic, const QByteArray& payload)
{
    const FleetPortKey port{{topic.strCollector, topic.macText}, topic.nPort};
    // Records of ports other consoles lease pass by.
    if (!m_leases.IsLeased(port))
        return;
    bool bDamaged = false;
    const QByteArray records = CompleteScopeRecords(payload, bDamaged);
    // Damage is counted, but the complete records ahead of it are still passed on.
    if (bDamaged)
        Refuse();
    if (!records.isEmpty())
        Q_EMIT ScopeRecordsArrived(port, records);
}

void CBrokerFleet::MarkChanged(const FleetDeviceKey& key)
{
    // A key is in at most one of the two sets, and the latest change decides: a device removed and
    // told again within one batch is reported as changed only.
    m_pendingRemoved.remove(key);
    m_pendingChanged.insert(key);
    ScheduleFlush();
}

void CBrokerFleet::MarkRemoved(const FleetDeviceKey& key)
{
    m_pendingChanged.remove(key);
    m_pendingRemoved.insert(key);
    ScheduleFlush();
}

void CBrokerFleet::Refuse()
{
    ++m_nRefused;
}

void CBrokerFleet::ScheduleFlush()
{
    // A running timer is not restarted, otherwise a steady stream of messages could put the flush
    // off for ever.
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void CBrokerFleet::Flush()
{
    FleetChanges changes;
    changes.changed = m_pendingChanged.values();
    changes.removed = m_pendingRemoved.values();
    changes.collectors = m_pendingCollectors.values();
    changes.events.swap(m_pendingEvents);
    // The sets are emptied before the signal, so changes that a slot causes go into the next batch
    // instead of being lost.
    m_pendingChanged.clear();
    m_pendingRemoved.clear();
    m_pendingCollectors.clear();
    Q_EMIT FleetChanged(changes);
}
