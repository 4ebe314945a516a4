// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope_lease_holder.h"

#include "topic_scheme.h"

#include <QJsonDocument>
#include <QJsonObject>

// Users are counted per port in m_leases: the first Lease and the last Release of a port publish,
// and m_renewTimer republishes each held lease in between. The message ids of lease publishes wait
// in m_unanswered, so a refusal can be traced to its port, which is then dropped whatever its
// count. On a reconnect the old ids are cleared before RenewAll records new ones, or a stale id
// could be taken for a new publish.
CScopeLeaseHolder::CScopeLeaseHolder(CMqttClient& client, QString strPrefix, QString strHolder, ScopeLeaseTiming timing,
                                     QObject* parent)
    : QObject(parent),
      m_client(client),
      m_strPrefix(std::move(strPrefix)),
      m_baLease(QJsonDocument(QJsonObject{{QStringLiteral("holder"), strHolder}}).toJson(QJsonDocument::Compact)),
      m_baRelease(QJsonDocument(QJsonObject{{QStringLiteral("holder"), strHolder}, {QStringLiteral("release"), true}})
                      .toJson(QJsonDocument::Compact)),
      m_timing(timing)
{
    m_renewTimer.setInterval(m_timing.nRenewMs);
    connect(&m_renewTimer, &QTimer::timeout, this, &CScopeLeaseHolder::RenewAll);
    connect(&m_client, &CMqttClient::Connected, this, [this] {
        // What the last connection left unanswered is answered no more.
        m_unanswered.clear();
        RenewAll();
    });
    connect(&m_client, &CMqttClient::Acknowledged, this, &CScopeLeaseHolder::OnAcknowledged);
}

void CScopeLeaseHolder::Publish(const FleetPortKey& port, bool bRelease)
{
    // While the broker is away nothing is queued: a lease sent late would
    // outlive its time, and every lease is renewed on the reconnect.
    if (!m_client.IsConnected())
        return;
    MqttPublishOptions options;
    options.nQos = 1;
    // With the default timing a lease expires after 10 s and is renewed every 5 s, which leaves
    // about 5 s to spare. A release carries no expiry.
    if (!bRelease)
        options.nExpirySeconds = m_timing.nExpirySeconds;
    const int nMessageId = m_client.Publish(
        ScopeLeaseTopic({m_strPrefix, port.device.strCollector}, port.device.macText, port.nPort),
        bRelease ? m_baRelease : m_baLease, options);
    // A release is not recorded, since its lease is already gone from m_leases and a refusal would
    // have nothing to drop.
    if (!bRelease && nMessageId != 0)
        m_unanswered.insert(nMessageId, port);
}

void CScopeLeaseHolder::OnAcknowledged(int nMessageId, int nReasonCode)
{
    const auto it = m_unanswered.constFind(nMessageId);
    if (it == m_unanswered.cend())
        return;
    const FleetPortKey port = *it;
    m_unanswered.erase(it);
    // "No matching subscribers" is no refusal: the collector may be back
    // for the next renewal.
    if (nReasonCode < 0x80 || !m_leases.remove(port))
        return;
    if (m_leases.isEmpty())
        m_renewTimer.stop();
    Q_EMIT Refused(port, BrokerRefusalText(nReasonCode));
}

void CScopeLeaseHolder::Lease(const FleetPortKey& port)
{
    // The subscript creates a missing count as 0, so the first user raises it to 1 and publishes;
    // a second raises it to 2 and returns here.
    if (m_leases[port]++ > 0)
        return;
    Publish(port, false);
    if (!m_renewTimer.isActive())
        m_renewTimer.start();
}

void CScopeLeaseHolder::Release(const FleetPortKey& port)
{
    // find adds no entry, so releasing a port that is not leased, or was dropped after a refusal,
    // does nothing. A count of 2 falls to 1 and keeps the lease.
    const auto it = m_leases.find(port);
    if (it == m_leases.end() || --*it > 0)
        return;
    m_leases.erase(it);
    Publish(port, true);
    if (m_leases.isEmpty())
        m_renewTimer.stop();
}

void CScopeLeaseHolder::ReleaseAll()
{
    // One release per port is enough, whatever its user count. Without a connection nothing is
    // sent and the leases run out by their expiry.
    for (auto it = m_leases.cbegin(); it != m_leases.cend(); ++it)
        Publish(it.key(), true);
    m_leases.clear();
    m_renewTimer.stop();
}

void CScopeLeaseHolder::RenewAll()
{
    for (auto it = m_leases.cbegin(); it != m_leases.cend(); ++it)
        Publish(it.key(), false);
}
