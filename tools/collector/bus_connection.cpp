// SPDX-License-Identifier: GPL-3.0-or-later
#include "bus_connection.h"

#include <QDateTime>

bool CBusConnection::Start(const MqttOptions& options, CCollectorCore& core, MonitorMode monitor, QString& error)
{
    MqttClientConfig config;
    config.address = options.address;
    config.strClientId = QStringLiteral("tavimoor-collector-") + options.strId;
    // A failed read leaves m_pClient null, so Stop and Sample treat the link as not enabled.
    if (!options.strPasswordFile.isEmpty() && !ReadBrokerPasswordFile(options.strPasswordFile, config.login, error))
        return false;
    config.strCaFile = options.strCaFile;
    config.strCertFile = options.strCertFile;
    config.strKeyFile = options.strKeyFile;
    const TopicRoot root{options.strPrefix, options.strId};
    // The will is part of the MQTT connect request, so it must be in the configuration before the
    // client starts. Being retained, it also reaches subscribers that come later.
    config.willTopic = StatusTopic(root);
    config.willPayload = OfflineStatusPayload();
    config.bWillRetain = true;

    m_pClient = std::make_unique<CMqttClient>(config);
    // The publisher connects to the client's signals in its constructor, so it exists before the
    // client starts and can't miss the first Connected.
    m_pPublisher = std::make_unique<CBusPublisher>(
        core, *m_pClient, root,
        CollectorStatus{QStringLiteral(NMS_COLLECTOR_VERSION), core.Link().SlotCount(), QDateTime::currentDateTime()},
        monitor);
    if (!m_pClient->Start(error))
        return false;
    m_pPublisher->Start();
    return true;
}

void CBusConnection::Stop()
{
    if (!m_pClient)
        return;
    // A clean MQTT disconnect makes the broker discard the will, so the offline status has to be
    // published before the client stops.
    m_pPublisher->PublishOffline();
    m_pClient->Stop();
}

void CBusConnection::Sample(BusSample& out) const
{
    out.bEnabled = m_pClient != nullptr;
    if (!m_pClient)
        return;
    out.bConnected = m_pClient->IsConnected();
    out.nQueued = m_pClient->QueuedCount();
    out.nDropped = m_pClient->DroppedCount();
}
