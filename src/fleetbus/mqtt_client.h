// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An MQTT 5 client over libmosquitto, driven from the owning thread's event
// loop: the library's socket under socket notifiers, its housekeeping on a
// timer, no thread of its own. It connects without blocking, reconnects with
// a growing pause, subscribes again after every connect and keeps what is
// published while the broker is away in a bounded queue (oldest dropped).

#include "broker_address.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <deque>
#include <memory>
#include <vector>

struct mosquitto;
struct mosquitto_message;
struct MosquittoLibrary;
struct mqtt5__property;

struct MqttClientConfig {
    BrokerAddress address;
    QString strClientId;
    BrokerLogin login; // no user: none sent
    // TLS (mqtts): the CA file (empty: the system's CAs) and an optional
    // client certificate with its key.
    QString strCaFile;
    QString strCertFile;
    QString strKeyFile;
    // The last will, published by the broker when the client goes away
    // without saying goodbye; no topic: none.
    QByteArray willTopic;
    QByteArray willPayload;
    bool bWillRetain = false;
    int nKeepAliveSeconds = 30;
    // A broker that takes the connection but does not answer it in time is
    // given up on and tried again.
    int nConnectTimeoutMs = 15000;
    int nMinBackoffMs = 1000;
    int nMaxBackoffMs = 30000;
    int nQueueLimit = 10000;
};

struct MqttPublishOptions {
    int nQos = 0;
    bool bRetain = false;
    int nExpirySeconds = -1; // -1: none
    QByteArray responseTopic;
    QByteArray correlationData;
};

struct MqttMessage {
    QByteArray topic;
    QByteArray payload;
    bool bRetain = false;
    QByteArray responseTopic;
    QByteArray correlationData;
    bool bHasCorrelation = false;
    int nExpirySeconds = -1; // what is left of the message's lifetime; -1: none
};

// A broker's refusal of a publish in words ("not authorised" for its ACL).
QString BrokerRefusalText(int nReasonCode);

class CMqttClient : public QObject {
    Q_OBJECT
public:
    explicit CMqttClient(MqttClientConfig config, QObject* parent = nullptr);
    ~CMqttClient() override;

    // Begins connecting (and keeps trying); false with the reason when the
    // settings cannot be used at all (a missing certificate, a bad id).
    bool Start(QString& error);
    // Sends a goodbye; the last will is not published.
    void Stop();
    bool IsConnected() const { return m_bConnected; }

    // Publishes now, or queues while the broker is away. Returns the
    // message id for QoS 1 and 2 sent now (see Acknowledged), else 0.
    int Publish(const QByteArray& topic, const QByteArray& payload, const MqttPublishOptions& options = {});
    // Kept and made again after every connect. With bNoLocal the client's
    // own publishes are not sent back to it.
    void Subscribe(const QByteArray& filter, int nQos = 1, bool bNoLocal = false);

    qint64 DroppedCount() const { return m_nDropped; }
    int QueuedCount() const { return int(m_queue.size()); }
    // Why the last connection ended or failed; empty while connected.
    const QString& LastError() const { return m_strLastError; }

Q_SIGNALS:
    // After the queue was sent; the owner republishes its retained state.
    void Connected();
    void Disconnected(const QString& reason);
    // A connect attempt failed (refused, unreachable); another follows.
    void ConnectFailed(const QString& reason);
    void MessageReceived(const MqttMessage& message);
    // The broker took a subscription (after every connect, once per filter).
    void Subscribed();
    // The broker's answer to a QoS 1 publish (0: accepted; 135: not authorised).
    void Acknowledged(int nMessageId, int nReasonCode);

private:
    struct Pending {
        QByteArray topic;
        QByteArray payload;
        MqttPublishOptions options;
    };

    static void OnConnectThunk(mosquitto*, void* self, int rc, int flags, const mqtt5__property* props);
    static void OnDisconnectThunk(mosquitto*, void* self, int rc, const mqtt5__property* props);
    static void OnMessageThunk(mosquitto*, void* self, const mosquitto_message* message, const mqtt5__property* props);
    static void OnPublishThunk(mosquitto*, void* self, int mid, int rc, const mqtt5__property* props);
    static void OnSubscribeThunk(mosquitto*, void* self, int mid, int count, const int* granted,
                                 const mqtt5__property* props);

    void OnConnack(int rc);
    void OnMessage(const mosquitto_message* message, const mqtt5__property* props);
    void TryConnect();
    void WatchSocket();
    void OnReadable();
    void OnWritable();
    void OnHousekeeping();
    // Handles the result of a call into the library: on a lost connection
    // the notifiers go and a reconnect is scheduled.
    void Check(int rc);
    void UpdateWriteInterest();
    void ConnectionLost(const QString& reason);
    int SendNow(const Pending& message);

    MqttClientConfig m_config;
    const MosquittoLibrary* m_pLib = nullptr; // set by the first Start
    mosquitto* m_pMosq = nullptr;
    std::unique_ptr<QSocketNotifier> m_pReadNotifier;
    std::unique_ptr<QSocketNotifier> m_pWriteNotifier;
    QTimer m_housekeepingTimer;
    QTimer m_reconnectTimer;
    QTimer m_connectTimer;
    int m_nBackoffMs = 0;
    bool m_bStarted = false;
    bool m_bEverTried = false;
    bool m_bConnected = false;
    bool m_bStopping = false;
    std::deque<Pending> m_queue;
    qint64 m_nDropped = 0;
    struct Subscription {
        QByteArray filter;
        int nQos = 1;
        int nOptions = 0;
    };
    std::vector<Subscription> m_subscriptions;
    QString m_strLastError;
};
