// SPDX-License-Identifier: GPL-3.0-or-later
#include "reset_requests.h"

#include "fleet_payloads.h"

#include <QTimer>
#include <mqtt_protocol.h>

// Each request gets a number that travels as MQTT correlation data and is the key of its entry in
// m_pending. The broker's acknowledgement, the collector's reply, the timeout and the loss of the
// connection all end a request through Finish, which removes the entry before it emits, so the
// first outcome answers and later ones find nothing. Requests refused before sending never enter
// m_pending and go through FinishLater. Acknowledgements are connected here; replies and the lost
// connection must be handed in through TakeReply and AbandonAll.
CResetRequests::CResetRequests(CMqttClient& client, QString strPrefix, QString strReplyLevel, int nTimeoutMs,
                               QObject* parent)
    : QObject(parent),
      m_client(client),
      m_strPrefix(std::move(strPrefix)),
      m_strReplyLevel(std::move(strReplyLevel)),
      m_nTimeoutMs(nTimeoutMs)
{
    connect(&m_client, &CMqttClient::Acknowledged, this, &CResetRequests::OnAcknowledged);
}

quint64 CResetRequests::Request(const FleetPortKey& port, bool bCollectorOnline)
{
    const quint64 nRequest = m_nNextRequest++;
    // A request queued while the broker is away could reset a port long
    // after the user asked: it is refused instead.
    if (!m_client.IsConnected()) {
        FinishLater(nRequest, port, QStringLiteral("not connected to the broker"));
        return nRequest;
    }
    if (!bCollectorOnline) {
        FinishLater(nRequest, port, QStringLiteral("collector offline"));
        return nRequest;
    }
    const TopicRoot root{m_strPrefix, port.device.strCollector};
    MqttPublishOptions options;
    options.nQos = 1;
    options.responseTopic = ReplyTopic(root, m_strReplyLevel);
    // The number goes out as decimal text, 7 as "7", and TakeReply parses it back from the reply.
    options.correlationData = QByteArray::number(nRequest);
    const int nMessageId = m_client.Publish(ResetTopic(root, port.device.macText, port.nPort), {}, options);
    if (nMessageId == 0) {
        FinishLater(nRequest, port, QStringLiteral("the request could not be sent"));
        return nRequest;
    }
    m_pending.insert(nRequest, Pending{port, nMessageId});
    // The timer is not cancelled when an answer comes first: it then finds no entry, and since
    // numbers are not reused it cannot end a later request.
    QTimer::singleShot(m_nTimeoutMs, this,
                       [this, nRequest] { Finish(nRequest, false, QStringLiteral("no answer from the collector")); });
    return nRequest;
}

void CResetRequests::FinishLater(quint64 nRequest, const FleetPortKey& port, const QString& strReason)
{
    // The zero timer fires from the event loop, so the caller has the returned number before
    // Answered arrives.
    QTimer::singleShot(0, this,
                       [this, nRequest, port, strReason] { Q_EMIT Answered(nRequest, port, false, strReason); });
}

void CResetRequests::Finish(quint64 nRequest, bool bDone, const QString& strReason)
{
    const auto it = m_pending.constFind(nRequest);
    if (it == m_pending.cend())
        return; // answered already
    // The port is copied out because erasing the entry ends the iterator's use.
    const FleetPortKey port = it->port;
    m_pending.erase(it);
    Q_EMIT Answered(nRequest, port, bDone, strReason);
}

// The client reports acknowledgements of other publishes too, so an unknown id is passed over.
// Code 0 leaves the request waiting for the collector's own reply, while 135 is above 0x80 and
// ends it.
void CResetRequests::OnAcknowledged(int nMessageId, int nReasonCode)
{
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it->nMessageId != nMessageId)
            continue;
        if (nReasonCode == MQTT_RC_NO_MATCHING_SUBSCRIBERS)
            Finish(it.key(), false, QStringLiteral("no collector took the request"));
        else if (nReasonCode >= 0x80)
            Finish(it.key(), false, BrokerRefusalText(nReasonCode));
        // Finish has erased the entry, so the loop must not step the iterator again.
        return;
    }
}

void CResetRequests::TakeReply(const QString& strCollector, const MqttMessage& message)
{
    bool bNumber = false;
    const quint64 nRequest = message.correlationData.toULongLong(&bNumber);
    const auto it = m_pending.constFind(nRequest);
    // A reply must come from the collector the request went to.
    if (!bNumber || it == m_pending.cend() || it->port.device.strCollector != strCollector)
        return;
    const std::optional<FleetReply> reply = ParseReplyPayload(message.payload);
    if (!reply) {
        Finish(nRequest, false, QStringLiteral("the collector's answer was not understood"));
        return;
    }
    const QString reason = reply->bDone || !reply->strReason.isEmpty() ? reply->strReason
                                                                       : QStringLiteral("refused by the collector");
    Finish(nRequest, reply->bDone, reason);
}

void CResetRequests::AbandonAll()
{
    // The keys are copied first because Finish erases from m_pending while this loop runs.
    const QList<quint64> waiting = m_pending.keys();
    for (const quint64 nRequest : waiting)
        Finish(nRequest, false, QStringLiteral("the broker connection was lost before an answer came"));
}
