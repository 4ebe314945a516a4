// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A console's counter resets sent to collectors as MQTT 5 requests, each
// answered exactly once: done, or refused with the reason — the collector's
// own, the broker's (its ACL refuses the publish with "not authorised"), or
// no answer in time.

#include "fleet_keys.h"
#include "mqtt_client.h"
#include "topic_scheme.h"

#include <QHash>
#include <QObject>

class CResetRequests : public QObject {
    Q_OBJECT
public:
    // Replies come to <prefix>/<collector>/replies/<strReplyLevel>.
    CResetRequests(CMqttClient& client, QString strPrefix, QString strReplyLevel, int nTimeoutMs,
                   QObject* parent = nullptr);

    // Sends the request; the answer (also a refusal before anything was
    // sent) always comes later through Answered, with the id returned.
    quint64 Request(const FleetPortKey& port, bool bCollectorOnline);
    // A message on a reply topic of this console.
    void TakeReply(const QString& strCollector, const MqttMessage& message);
    // The connection is gone: what waits gets no reply any more.
    void AbandonAll();
    int PendingCount() const { return int(m_pending.size()); }

Q_SIGNALS:
    void Answered(quint64 nRequest, const FleetPortKey& port, bool bDone, const QString& strReason);

private:
    struct Pending {
        FleetPortKey port;
        int nMessageId = 0;
    };

    void OnAcknowledged(int nMessageId, int nReasonCode);
    void Finish(quint64 nRequest, bool bDone, const QString& strReason);
    void FinishLater(quint64 nRequest, const FleetPortKey& port, const QString& strReason);

    CMqttClient& m_client;
    QString m_strPrefix;
    QString m_strReplyLevel;
    int m_nTimeoutMs;
    quint64 m_nNextRequest = 1;
    QHash<quint64, Pending> m_pending;
};
