// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DataScope leases one console holds: each leased port's lease is
// published with a short message expiry and renewed well before it runs
// out, again at once after a reconnect, and released when the last user of
// the port lets go. A console that vanishes stops renewing, so its leases
// lapse by themselves. A lease the broker refuses (its ACL) is dropped and
// told, not renewed into the same refusal.

#include "fleet_keys.h"
#include "mqtt_client.h"

#include <QHash>
#include <QObject>
#include <QTimer>

struct ScopeLeaseTiming {
    int nExpirySeconds = 10;
    int nRenewMs = 5000;
};

class CScopeLeaseHolder : public QObject {
    Q_OBJECT
public:
    CScopeLeaseHolder(CMqttClient& client, QString strPrefix, QString strHolder, ScopeLeaseTiming timing,
                      QObject* parent = nullptr);

    // Counted: a port leased twice is released on the second release.
    void Lease(const FleetPortKey& port);
    void Release(const FleetPortKey& port);
    // Every lease ends now (a console detaching).
    void ReleaseAll();
    bool IsLeased(const FleetPortKey& port) const { return m_leases.contains(port); }

Q_SIGNALS:
    // The broker refused the port's lease; it is no longer held.
    void Refused(const FleetPortKey& port, const QString& strReason);

private:
    void Publish(const FleetPortKey& port, bool bRelease);
    void RenewAll();
    void OnAcknowledged(int nMessageId, int nReasonCode);

    CMqttClient& m_client;
    QString m_strPrefix;
    QByteArray m_baLease;
    QByteArray m_baRelease;
    ScopeLeaseTiming m_timing;
    QHash<FleetPortKey, int> m_leases;     // users of each leased port
    QHash<int, FleetPortKey> m_unanswered; // lease publishes by message id, until the broker answers
    QTimer m_renewTimer;
};
