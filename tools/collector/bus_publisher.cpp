// SPDX-License-Identifier: GPL-3.0-or-later
#include "bus_publisher.h"

#include "devlink/device_text.h"

#include <QDateTime>
#include <QSet>
#include <cstdio>
#include <cstring>

namespace {

// A connected device's last_seen is refreshed in its retained message at
// most this often unless something else in it changes.
constexpr qint64 kLastSeenRefreshMs = 60000;
// The console's pause between a DataScope's stop and the port statistics'
// start again.
constexpr int kMonitorResumeMs = 30;

void Log(const QString& text)
{
    std::fprintf(stderr, "tavimoor-collector: %s\n", qPrintable(text));
    std::fflush(stderr);
}

// Decides whether a port has news to publish and whether its rates can be worked out anew, so a
// field left out here would not trigger a message by itself.
bool SameSample(const PortSample& a, const PortSample& b)
{
    const PortTotals& x = a.totals;
    const PortTotals& y = b.totals;
    return a.bKnown == b.bKnown && a.demonStatus == b.demonStatus && x.txBytes == y.txBytes && x.rxBytes == y.rxBytes
           && x.rxParity == y.rxParity && x.rxFraming == y.rxFraming && x.rxOverrun == y.rxOverrun;
}

// Units per second, or -1 when there is no rate to give. A counter that went down, as after a
// reset, would wrap in the unsigned subtraction, so it is caught first. From 500 to 1500 in 2000
// ms gives 1000 * 1000 / 2000 = 500.
double Rate(quint64 now, quint64 before, qint64 ms)
{
    return now >= before && ms > 0 ? double(now - before) * 1000.0 / double(ms) : -1;
}

// Zero stands for "no time yet" and becomes an invalid QDateTime rather than a date in 1970.
QDateTime MsTime(qint64 ms)
{
    return ms > 0 ? QDateTime::fromMSecsSinceEpoch(ms) : QDateTime();
}

} // namespace

CBusPublisher::CBusPublisher(CCollectorCore& core, CMqttClient& client, TopicRoot root, CollectorStatus status,
                             MonitorMode monitor, QObject* parent)
    : QObject(parent),
      m_core(core),
      m_client(client),
      m_root(std::move(root)),
      m_status(std::move(status)),
      m_monitor(monitor)
{
    // Only set up here; nothing is published on a step until Start runs the timer.
    m_stepTimer.setInterval(kBusStepMs);
    connect(&m_stepTimer, &QTimer::timeout, this, &CBusPublisher::OnStep);
    connect(&m_client, &CMqttClient::Connected, this, &CBusPublisher::OnConnected);
    connect(&m_client, &CMqttClient::MessageReceived, this, &CBusPublisher::OnMessage);
    connect(&m_client, &CMqttClient::Disconnected, this,
            [](const QString& reason) { Log(QStringLiteral("lost the broker (%1); connecting again").arg(reason)); });
    // A refused or unreachable broker is told once per reason, not at every retry.
    connect(&m_client, &CMqttClient::ConnectFailed, this, [this](const QString& reason) {
        if (reason != m_strLastFailure)
            Log(QStringLiteral("cannot connect to the broker: %1; trying again").arg(reason));
        m_strLastFailure = reason;
    });
    connect(&m_core.Link(), &CDeviceLink::DeviceEventOccurred, this, &CBusPublisher::OnDeviceEvent);
}

CBusPublisher::~CBusPublisher()
{
    // The link holds plain pointers to the relays, which are freed with m_relays, so each one is
    // taken out of the link first.
    for (auto& [mac, relay] : m_relays)
        m_core.Link().DetachScopeWindow(relay.get());
}

void CBusPublisher::Start()
{
    m_client.Subscribe(ResetFilter(m_root), 1);
    m_client.Subscribe(ScopeLeaseFilter(m_root), 1);
    // What an earlier run left retained comes back once per connect.
    for (const QByteArray& filter : DeviceStateFilters(m_root))
        m_client.Subscribe(filter, 1, true);
    m_stepTimer.start();
}

void CBusPublisher::PublishOffline()
{
    if (m_client.IsConnected())
        PublishRetained(StatusTopic(m_root), OfflineStatusPayload());
}

// Sends with QoS 1 and the retain flag, so a later subscriber gets the last state at once. An
// empty payload makes the broker delete what it retained for the topic, which is how ClearDevice,
// ClearStale and PublishFleet remove old state.
void CBusPublisher::PublishRetained(const QByteArray& topic, const QByteArray& payload)
{
    MqttPublishOptions options;
    options.nQos = 1;
    options.bRetain = true;
    m_client.Publish(topic, payload, options);
}

void CBusPublisher::OnConnected()
{
    Log(QStringLiteral("connected to the broker as %1/%2").arg(m_root.strPrefix, m_root.strId));
    // After a successful connect the same failure reason is news again and gets logged.
    m_strLastFailure.clear();
    PublishRetained(StatusTopic(m_root), OnlineStatusPayload(m_status));
    // Sends everything, changed or not, because changes made while the broker was away were
    // skipped.
    PublishFleet(true);
}

void CBusPublisher::OnStep()
{
    // Scopes come first, so a relay whose lease has ended is stopped and its last records sent
    // before the remaining relays are flushed.
    UpdateScopes();
    FlushRecords();
    PublishFleet(false);
}

void CBusPublisher::OnDeviceEvent(const DeviceEvent& event)
{
    // Events are moments, not state, so they go out without the retain flag.
    MqttPublishOptions options;
    options.nQos = 1;
    m_client.Publish(EventsTopic(m_root), EventPayload(event), options);
}

// Publishes devices and ports that changed since their last message, or all of them with bAll,
// then removes the topics of devices no longer in the sample. m_published remembers per MAC what
// was sent last.
void CBusPublisher::PublishFleet(bool bAll)
{
    // While the broker is away the retained state is not queued: all of it
    // goes out again once connected.
    if (!m_client.IsConnected())
        return;
    FleetSample fleet;
    m_core.Sample(fleet);
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const std::uint32_t tick = GetTickCount();
    QSet<QByteArray> present;
    for (const DeviceSample& device : fleet.devices) {
        // A device without a slot is not added to present, so if it was published before, the loop
        // at the end clears its topics.
        if (device.nSlot < 0)
            continue;
        const CDeviceSocket& slot = m_core.Link().Slot(device.nSlot);
        const QByteArray mac = MacText(*device.pInfo);
        present.insert(mac);
        DeviceRecord& record = m_published[mac];
        const int nPorts = std::min<int>(device.pInfo->portCount, kMaxPorts);
        const QString peer = device.bUp ? slot.PeerAddressText() : QString();
        // The fingerprint joins the raw device info, the configurations of the ports in use and
        // the connection details. last_seen stays out of it, since it would otherwise make nearly
        // every step look like a change.
        QByteArray fingerprint(reinterpret_cast<const char*>(device.pInfo), sizeof(DeviceInfo));
        fingerprint.append(reinterpret_cast<const char*>(&slot.PortConfigOf(0)),
                           qsizetype(sizeof(PortConfig)) * nPorts);
        fingerprint += QByteArray::number(device.bUp) + ' ' + QByteArray::number(slot.ActivePorts()) + ' '
                       + peer.toLatin1() + ' ' + QByteArray::number(slot.LostTick());
        const bool changed = fingerprint != record.fingerprint;
        // A connected device with nothing else new is sent again only once its published last_seen
        // is 60000 ms behind.
        if (bAll || changed || (device.bUp && device.lastSeenMs - record.lastSeenPublishedMs >= kLastSeenRefreshMs)) {
            DeviceState state;
            state.pInfo = device.pInfo;
            state.nActivePorts = slot.ActivePorts();
            state.bConnected = device.bUp;
            state.strPeer = peer;
            state.lastSeen = MsTime(device.lastSeenMs);
            // The subtraction is done in 32 bits so that it survives the wrap of the tick count:
            // with LostTick 4294966796 and tick 500 it gives 1000, so the loss is placed one
            // second before now.
            if (!device.bUp && slot.LostTick() != 0)
                state.lostSince = MsTime(nowMs - qint64(std::uint32_t(tick - slot.LostTick())));
            PublishRetained(DeviceTopic(m_root, mac), DevicePayload(state));
            record.fingerprint = fingerprint;
            record.lastSeenPublishedMs = device.lastSeenMs;
        }
        // A changed device sends all its ports too, because their messages carry the port
        // configuration that is part of the fingerprint.
        PublishPorts(mac, device, slot, record, bAll || changed, nowMs);
        // If a device had 8 ports and now reports 4, topics 5 to 8 are emptied. nPortTopics must
        // keep the old count until that is done.
        if (record.nPortTopics > nPorts)
            ClearDevice(mac, record, nPorts + 1);
        record.nPortTopics = nPorts;
    }
    // A device that is gone has its port topics emptied first, then its own, and only then is its
    // record erased, since the record tells how many port topics there are.
    for (auto it = m_published.begin(); it != m_published.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        ClearDevice(it.key(), it.value(), 1);
        PublishRetained(DeviceTopic(m_root, it.key()), {});
        it = m_published.erase(it);
    }
}

void CBusPublisher::PublishPorts(const QByteArray& mac, const DeviceSample& device, const CDeviceSocket& slot,
                                 DeviceRecord& record, bool bAll, qint64 nowMs)
{
    const int nPorts = std::min<int>(device.pInfo->portCount, kMaxPorts);
    for (int k = 0; k < nPorts; ++k) {
        // A device without port samples is published with default ones, so its configuration still
        // appears.
        const PortSample sample = device.pPorts ? device.pPorts[k] : PortSample{};
        PortRecord& port = record.ports[std::size_t(k)];
        if (!bAll && port.bPublished && SameSample(sample, port.sample))
            continue;
        PortState state;
        state.nPort = k + 1;
        state.pConfig = &slot.PortConfigOf(k);
        state.bKnown = sample.bKnown;
        state.demonStatus = sample.demonStatus;
        state.counters = sample.totals;
        // Rates need two known samples; the first one after a start or a gap has nothing to be
        // compared with.
        const bool counted = sample.bKnown && port.bPublished && port.sample.bKnown;
        if (counted && !SameSample(sample, port.sample)) {
            state.dTxRate = Rate(sample.totals.txBytes, port.sample.totals.txBytes, nowMs - port.sampleMs);
            state.dRxRate = Rate(sample.totals.rxBytes, port.sample.totals.rxBytes, nowMs - port.sampleMs);
        }
        PublishRetained(PortTopic(m_root, mac, k + 1), PortPayload(state));
        // The time moves only when the values do, so a rate spans the whole period since the last
        // change: 600 bytes arriving after 3000 ms of silence give 200 per second. A repeat forced
        // by bAll leaves that period intact.
        if (!port.bPublished || !SameSample(sample, port.sample))
            port.sampleMs = nowMs;
        port.bPublished = true;
        port.sample = sample;
    }
}

// Empties the retained port topics from nFromPort up to the last one published. Ports count from 1
// here, as in the topics, and nothing happens when nFromPort lies past the end.
void CBusPublisher::ClearDevice(const QByteArray& mac, const DeviceRecord& record, int nFromPort)
{
    for (int n = nFromPort; n <= record.nPortTopics; ++n)
        PublishRetained(PortTopic(m_root, mac, n), {});
}

void CBusPublisher::OnMessage(const MqttMessage& message)
{
    // State topics are tried first because the collector also subscribes to its own device state,
    // which must not be read as a command.
    if (const std::optional<QByteArray> mac = StateTopicMac(m_root, message.topic)) {
        ClearStale(*mac, message);
        return;
    }
    const std::optional<CommandTopic> command = ParseCommandTopic(m_root, message.topic);
    // A retained command would run again at every reconnect: commands are
    // taken only as they are sent.
    if (!command || message.bRetain)
        return;
    if (command->kind == CommandKind::Reset)
        HandleReset(*command, message);
    else
        HandleLease(*command, message);
}

// A device of an earlier run (or of this one before the broker restarted)
// that this collector no longer holds would stay retained, "connected", for
// ever: its messages are emptied.
void CBusPublisher::ClearStale(const QByteArray& mac, const MqttMessage& message)
{
    // The broker sets the retain flag on messages replayed for a subscription, while live copies
    // of this collector's own messages normally come without it and are ignored. Skipping empty
    // payloads keeps a clearing message from causing another one.
    if (message.bRetain && !message.payload.isEmpty() && !m_published.contains(mac))
        PublishRetained(message.topic, {});
}

// Finds the slot of a device by its MAC text, or -1. The same device may sit in a lost slot and a
// connected one, and the connected one wins: lost in slot 2 and connected in slot 5 gives 5.
// Without a connection the last lost slot is returned, so callers still have to check IsConnected.
int CBusPublisher::FindDevice(const QByteArray& mac) const
{
    const CDeviceLink& link = m_core.Link();
    int nLost = -1;
    for (int i = 0; i < link.SlotCount(); ++i) {
        const CDeviceSocket& slot = link.Slot(i);
        if (!slot.IsInUse() || !slot.IsIdentified() || MacText(slot.Info()) != mac)
            continue;
        if (slot.IsConnected())
            return i;
        nLost = i;
    }
    return nLost;
}

// Each refusal has its own reason, tested from the device to the port; the port count can be read
// only once a slot is found. A reset that went through is answered to the sender and also
// announced to all event subscribers.
void CBusPublisher::HandleReset(const CommandTopic& command, const MqttMessage& message)
{
    const int nSlot = FindDevice(command.macText);
    if (nSlot < 0) {
        Reply(message, false, QStringLiteral("unknown device"));
        return;
    }
    const CDeviceSocket& slot = m_core.Link().Slot(nSlot);
    if (!slot.IsConnected()) {
        Reply(message, false, QStringLiteral("device not connected"));
        return;
    }
    if (command.nPort > slot.Info().portCount) {
        Reply(message, false, QStringLiteral("no such port"));
        return;
    }
    m_core.ResetPortCounts(nSlot, command.nPort);
    Reply(message, true);
    MqttPublishOptions options;
    options.nQos = 1;
    m_client.Publish(EventsTopic(m_root),
                     ResetDoneEventPayload(QDateTime::currentDateTime(), command.macText, command.nPort), options);
}

void CBusPublisher::Reply(const MqttMessage& request, bool bDone, const QString& reason)
{
    // Without a response topic the sender wants no answer; the command itself is carried out all
    // the same.
    if (request.responseTopic.isEmpty())
        return;
    // The topic comes from the sender, so it is held to the reply area; otherwise a command could
    // make the collector write over any other topic.
    if (!IsAllowedReplyTopic(m_root, request.responseTopic)) {
        Log(QStringLiteral("a command asked for a reply outside %1; none sent")
                .arg(QString::fromUtf8(ReplyFilter(m_root))));
        return;
    }
    MqttPublishOptions options;
    options.nQos = 1;
    // The correlation data goes back unchanged, which lets the sender match the reply to its
    // request.
    options.correlationData = request.correlationData;
    m_client.Publish(request.responseTopic, ReplyPayload(bDone, reason), options);
}

void CBusPublisher::HandleLease(const CommandTopic& command, const MqttMessage& message)
{
    const std::optional<LeaseRequest> lease = ParseLeasePayload(message.payload);
    if (!lease)
        return;
    const ScopeKey key{command.macText, command.nPort};
    // A negative expiry means that none was given, and the lease gets the full length. A sender
    // can shorten a lease but not stretch it, and an expiry of 0 ends it like a release.
    const int seconds = message.nExpirySeconds < 0 ? kScopeLeaseSeconds
                                                   : std::min(message.nExpirySeconds, kScopeLeaseSeconds);
    if (lease->bRelease || seconds == 0)
        m_leases.Release(key, lease->strHolder);
    else
        m_leases.Renew(key, lease->strHolder, QDateTime::currentMSecsSinceEpoch() + qint64(seconds) * 1000);
    // Acts on the lease right away instead of at the next timer step.
    UpdateScopes();
}

// Searches by pointer, not by MAC, so it finds the slot the relay is really attached to, even when
// the device has since connected in another one.
int CBusPublisher::FindRelaySlot(const CScopeRelay& relay) const
{
    const CDeviceLink& link = m_core.Link();
    for (int i = 0; i < link.SlotCount(); ++i) {
        if (link.Slot(i).ScopeView() == &relay)
            return i;
    }
    return -1;
}

// Brings the relays in line with the leases: those whose port is no longer leased are stopped,
// then missing ones are made and started. It runs at every step, so a device that was away or busy
// is tried again.
void CBusPublisher::UpdateScopes()
{
    m_leases.Expire(QDateTime::currentMSecsSinceEpoch());
    // Stopping comes before starting, so a device freed here can serve a lease on another of its
    // ports in the same pass.
    for (auto it = m_relays.begin(); it != m_relays.end();) {
        if (m_leases.IsLeased({it->first, it->second->Port()})) {
            ++it;
            continue;
        }
        StopScope(*it->second);
        it = m_relays.erase(it);
    }
    for (const ScopeKey& key : m_leases.LeasedPorts()) {
        auto it = m_relays.find(key.macText);
        if (it == m_relays.end()) {
            auto relay = std::make_unique<CScopeRelay>(key.macText, key.nPort);
            CScopeRelay* pRelay = relay.get();
            // The relay lives on the heap, so pRelay stays valid after its owning pointer moves
            // into the map.
            pRelay->SetCloseHandler([this, pRelay] {
                m_core.Link().DetachScopeWindow(pRelay);
                pRelay->NoteUnbound();
            });
            it = m_relays.emplace(key.macText, std::move(relay)).first;
        }
        // A device scopes one port at a time: a lease on another port of it
        // waits until the first port's leases end.
        if (it->second->Port() == key.nPort)
            StartScope(*it->second);
    }
}

// Attaches the relay and starts the scope if the device is ready, else leaves it for the next
// pass. Repeated calls on the same connection send nothing more.
void CBusPublisher::StartScope(CScopeRelay& relay)
{
    const int nSlot = FindDevice(relay.MacText());
    if (nSlot < 0)
        return;
    CDeviceLink& link = m_core.Link();
    CDeviceSocket& slot = link.Slot(nSlot);
    if (!slot.IsConnected() || relay.Port() > slot.Info().portCount)
        return;
    if (slot.ScopeView() != &relay) {
        // Another view already holds this slot and is left alone; the relay waits until it is
        // gone.
        if (slot.ScopeView())
            return;
        // After a reconnect the device may have a new slot, so the relay is released from the old
        // one before it is attached.
        link.DetachScopeWindow(&relay);
        link.AttachScopeWindow(nSlot, &relay, &relay);
        relay.NoteBound();
    }
    // A new connection number means the device has not been told to scope on this connection, so
    // the commands are sent again even if the relay is still attached.
    if (relay.m_dwStartedConnection != slot.Connection()) {
        // As the console opens a DataScope: port statistics off, then the port.
        link.SendCommand(CMD_STOP, kAllPorts, nSlot);
        link.SendCommand(CMD_SCOPE_START, relay.Port(), nSlot);
        relay.m_dwStartedConnection = slot.Connection();
    }
}

void CBusPublisher::StopScope(CScopeRelay& relay)
{
    // The caller destroys the relay after this, so the records still in it are taken and sent now.
    const QByteArray records = relay.TakeRecords();
    if (!records.isEmpty() && m_client.IsConnected())
        m_client.Publish(ScopeRecordsTopic(m_root, relay.MacText(), relay.Port()), records);
    CDeviceLink& link = m_core.Link();
    // The slot is found through its attached view, so the search has to come before the detach.
    const int nSlot = FindRelaySlot(relay);
    link.DetachScopeWindow(&relay);
    if (nSlot < 0)
        return;
    CDeviceSocket& slot = link.Slot(nSlot);
    // Only a device that got the start command on its current connection is told to stop.
    if (!slot.IsConnected() || relay.m_dwStartedConnection != slot.Connection())
        return;
    link.SendCommand(CMD_STOP, relay.Port(), nSlot);
    if (m_monitor != MonitorMode::All)
        return;
    const std::uint32_t dwConnection = slot.Connection();
    // The slot may be empty or hold another connection when the timer fires, so it is looked up
    // afresh and the connection number compared. Bound to this object, the timer does nothing once
    // the publisher is gone.
    QTimer::singleShot(kMonitorResumeMs, this, [this, nSlot, dwConnection] {
        const CDeviceSocket& now = m_core.Link().Slot(nSlot);
        if (now.IsInUse() && now.IsConnected() && now.Connection() == dwConnection)
            m_core.Link().SendCommand(CMD_MONITOR_START, kAllPorts, nSlot);
    });
}

void CBusPublisher::FlushRecords()
{
    for (auto& [mac, relay] : m_relays) {
        // Records are taken before the connection is checked, which empties the relay even while
        // the broker is away.
        QByteArray records = relay->TakeRecords();
        // Live data is not kept for later: while the broker is away it is dropped.
        if (!records.isEmpty() && m_client.IsConnected())
            m_client.Publish(ScopeRecordsTopic(m_root, mac, relay->Port()), records);
    }
}
