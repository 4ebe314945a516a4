// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Publishes the collector's fleet to the broker: its status, every device
// and port as retained state (sent again in full after each reconnect, an
// empty retained message for a device that is gone), the device events, and
// serves the commands: counter resets as MQTT 5 requests, and DataScope
// leases, for which it keeps the port's scope running and relays its records.

#include "collector_core.h"
#include "fleetbus/bus_payloads.h"
#include "fleetbus/mqtt_client.h"
#include "fleetbus/topic_scheme.h"
#include "scope_leases.h"
#include "scope_relay.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <array>
#include <map>
#include <memory>

// A lease lives this long unless its message says less; consoles renew
// theirs twice as often.
inline constexpr int kScopeLeaseSeconds = 10;
// Records and state changes go out in steps of this many milliseconds.
inline constexpr int kBusStepMs = 100;

class CBusPublisher : public QObject {
    Q_OBJECT
public:
    CBusPublisher(CCollectorCore& core, CMqttClient& client, TopicRoot root, CollectorStatus status,
                  MonitorMode monitor, QObject* parent = nullptr);
    ~CBusPublisher() override;

    // Subscribes to the command topics and starts the publishing steps.
    void Start();
    // The retained status says offline, before a clean goodbye (which the
    // broker does not answer with the last will).
    void PublishOffline();

private:
    struct PortRecord {
        bool bPublished = false;
        PortSample sample;
        qint64 sampleMs = 0;
    };
    struct DeviceRecord {
        QByteArray fingerprint;
        qint64 lastSeenPublishedMs = 0;
        int nPortTopics = 0; // ports 1..n have retained messages
        std::array<PortRecord, kMaxPorts> ports{};
    };

    void OnConnected();
    void OnStep();
    void OnDeviceEvent(const DeviceEvent& event);
    void OnMessage(const MqttMessage& message);
    void ClearStale(const QByteArray& mac, const MqttMessage& message);
    void HandleReset(const CommandTopic& command, const MqttMessage& message);
    void HandleLease(const CommandTopic& command, const MqttMessage& message);
    void Reply(const MqttMessage& request, bool bDone, const QString& reason = {});
    // Publishes what changed, or everything after a connect.
    void PublishFleet(bool bAll);
    void PublishPorts(const QByteArray& mac, const DeviceSample& device, const CDeviceSocket& slot,
                      DeviceRecord& record, bool bAll, qint64 nowMs);
    void ClearDevice(const QByteArray& mac, const DeviceRecord& record, int nFromPort);
    void PublishRetained(const QByteArray& topic, const QByteArray& payload);
    // Starts and stops the scopes as the leases say; sends the records.
    void UpdateScopes();
    void StartScope(CScopeRelay& relay);
    void StopScope(CScopeRelay& relay);
    void FlushRecords();
    // The slot of the identified device with the MAC; -1: none.
    int FindDevice(const QByteArray& mac) const;
    int FindRelaySlot(const CScopeRelay& relay) const;

    CCollectorCore& m_core;
    CMqttClient& m_client;
    TopicRoot m_root;
    CollectorStatus m_status;
    MonitorMode m_monitor;
    QTimer m_stepTimer;
    QHash<QByteArray, DeviceRecord> m_published;
    CScopeLeases m_leases;
    std::map<QByteArray, std::unique_ptr<CScopeRelay>> m_relays; // by MAC text
    QString m_strLastFailure;
};
