// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A console's view of the fleet on a broker: attached as an operator or
// administrator, it keeps every collector's status, devices and ports from
// their retained messages (a collector whose last will says offline keeps
// its devices, marked; an empty retained message removes), a bounded list
// of the events, and tells what changed in batches, so thousands of devices
// reporting cost a few signals, not one per message or field.
// Resets go as requests and are answered; DataScopes run through leases.

#include "fleet_keys.h"
#include "fleet_payloads.h"
#include "mqtt_client.h"
#include "reset_requests.h"
#include "scope_lease_holder.h"
#include "topic_scheme.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <deque>
#include <map>

struct BrokerFleetConfig {
    MqttClientConfig client; // an empty client id: the console id
    QString strPrefix = QString::fromLatin1(kDefaultTopicPrefix);
    // One topic level naming this console: its replies come under it and it
    // holds its leases in that name. Empty: one made up for this run.
    QString strConsoleId;
    int nResetTimeoutMs = 10000;
    ScopeLeaseTiming leases;
    int nEventLimit = 10000;
    // What changed is told at most this often (0: after every pass of the
    // event loop that brought something): a fleet reporting every second
    // then costs a few signals per second, not one per message.
    int nBatchMs = 50;
    // What one broker may make the console keep.
    int nMaxDevices = 200000;
    int nMaxCollectors = 10000;
};

struct FleetDevice {
    FleetDeviceInfo info;
    std::map<int, FleetPortInfo> ports; // by port number
};

struct FleetChanges {
    QList<FleetDeviceKey> changed; // new, updated, or their collector's state changed
    QList<FleetDeviceKey> removed;
    QStringList collectors;   // whose status changed
    QList<FleetEvent> events; // arrived since the last changes, oldest first
};

class CBrokerFleet : public QObject {
    Q_OBJECT
public:
    explicit CBrokerFleet(BrokerFleetConfig config, QObject* parent = nullptr);
    ~CBrokerFleet() override;

    // Starts connecting (and keeps trying); false with the reason when the
    // settings cannot be used at all.
    bool Attach(QString& error);
    // Releases this console's leases and says goodbye.
    void Detach();
    bool IsConnected() const { return m_client.IsConnected(); }
    const QString& LastError() const { return m_client.LastError(); }
    const QString& ConsoleId() const { return m_strConsoleId; }

    // The devices whose retained message has come.
    QList<FleetDeviceKey> DeviceKeys() const;
    int DeviceCount() const { return m_nDevices; }
    // Null for a device not (or no longer) known.
    const FleetDevice* Device(const FleetDeviceKey& key) const;
    QStringList CollectorIds() const { return m_collectors.keys(); }
    // Null for a collector that never published its status.
    const FleetCollectorStatus* Collector(const QString& strCollector) const;
    // A device of a collector that is offline (its last will) is neither
    // connected nor lost: the collector cannot tell.
    bool IsCollectorOffline(const QString& strCollector) const;
    // Oldest first, at most nEventLimit.
    const std::deque<FleetEvent>& Events() const { return m_events; }
    // Messages refused as malformed or beyond the limits.
    qint64 RefusedCount() const { return m_nRefused; }

    // The answer comes through ResetAnswered with the returned id.
    quint64 RequestReset(const FleetPortKey& port);
    // While leased, the port's records come through ScopeRecordsArrived.
    void LeaseScope(const FleetPortKey& port) { m_leases.Lease(port); }
    void ReleaseScope(const FleetPortKey& port) { m_leases.Release(port); }

Q_SIGNALS:
    void FleetChanged(const FleetChanges& changes);
    void ConnectionChanged(bool bConnected, const QString& strReason);
    void ResetAnswered(quint64 nRequest, const FleetPortKey& port, bool bDone, const QString& strReason);
    // Complete records in the capture file's layout, in arrival order.
    void ScopeRecordsArrived(const FleetPortKey& port, const QByteArray& records);
    // The broker refused the port's lease ("not authorised"); it is released.
    void ScopeLeaseRefused(const FleetPortKey& port, const QString& strReason);

private:
    struct Entry {
        bool bHasInfo = false; // ports may come before their device
        FleetDevice device;
    };

    void OnMessage(const MqttMessage& message);
    void TakeStatus(const FleetTopic& topic, const QByteArray& payload);
    void TakeDevice(const FleetTopic& topic, const QByteArray& payload);
    void TakePort(const FleetTopic& topic, const QByteArray& payload);
    void TakeEvent(const FleetTopic& topic, const QByteArray& payload);
    void TakeRecords(const FleetTopic& topic, const QByteArray& payload);
    // The entry of the device, made when there is room; null when full.
    Entry* EntryFor(const FleetDeviceKey& key);
    void DropEntryIfEmpty(const FleetDeviceKey& key);
    void MarkChanged(const FleetDeviceKey& key);
    void MarkRemoved(const FleetDeviceKey& key);
    void Refuse();
    void ScheduleFlush();
    void Flush();

    BrokerFleetConfig m_config;
    QString m_strConsoleId;
    CMqttClient m_client;
    CResetRequests m_resets;
    CScopeLeaseHolder m_leases;
    QHash<FleetDeviceKey, Entry> m_entries;
    int m_nDevices = 0; // entries with their device's message
    QHash<QString, FleetCollectorStatus> m_collectors;
    std::deque<FleetEvent> m_events;
    qint64 m_nRefused = 0;
    QSet<FleetDeviceKey> m_pendingChanged;
    QSet<FleetDeviceKey> m_pendingRemoved;
    QSet<QString> m_pendingCollectors;
    QList<FleetEvent> m_pendingEvents;
    QTimer m_flushTimer;
};
