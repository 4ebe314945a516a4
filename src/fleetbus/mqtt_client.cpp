// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqtt_client.h"

#include "mosquitto_library.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mqtt_protocol.h>

namespace {

// How often the library gets its periodic call, which sends keepalive pings and notices a broker
// that stopped answering.
constexpr int kHousekeepingMs = 500;
// Packets handled per readable notice; TLS data already decrypted is read
// on in the same call.
constexpr int kMaxPacketsPerRead = 64;

// The properties of one publish, freed with the list.
class CProperties {
public:
    // Holds a reference, so the library table must outlive the list.
    explicit CProperties(const MosquittoLibrary& lib) : m_lib(lib) {}
    ~CProperties() { m_lib.mosquitto_property_free_all(&m_pList); }
    // A reference to the pointer itself, because the library's add functions take its address and
    // change the head of the list.
    mosquitto_property*& List() { return m_pList; }

private:
    const MosquittoLibrary& m_lib;
    mosquitto_property* m_pList = nullptr;
};

// Adds the options that are set: a negative expiry, an empty response topic or empty correlation
// data is left out, while an expiry of 0 is sent. On false, properties already added stay in props
// and are freed with it.
bool AddPublishProperties(const MosquittoLibrary& lib, CProperties& props, const MqttPublishOptions& options)
{
    if (options.nExpirySeconds >= 0
        && lib.mosquitto_property_add_int32(&props.List(), MQTT_PROP_MESSAGE_EXPIRY_INTERVAL,
                                            std::uint32_t(options.nExpirySeconds))
               != MOSQ_ERR_SUCCESS)
        return false;
    if (!options.responseTopic.isEmpty()
        && lib.mosquitto_property_add_string(&props.List(), MQTT_PROP_RESPONSE_TOPIC, options.responseTopic.constData())
               != MOSQ_ERR_SUCCESS)
        return false;
    // The length is a 16-bit number, so data of 70000 bytes is cut to its first 65535 rather than
    // wrapping to a small length.
    if (!options.correlationData.isEmpty()
        && lib.mosquitto_property_add_binary(&props.List(), MQTT_PROP_CORRELATION_DATA,
                                             options.correlationData.constData(),
                                             std::uint16_t(std::min<qsizetype>(options.correlationData.size(), 0xFFFF)))
               != MOSQ_ERR_SUCCESS)
        return false;
    return true;
}

QByteArray Path(const QString& path)
{
    return QFile::encodeName(path);
}

} // namespace

QString BrokerRefusalText(int nReasonCode)
{
    if (nReasonCode == MQTT_RC_NOT_AUTHORIZED)
        return QStringLiteral("not authorised");
    return QStringLiteral("the broker refused the request (reason %1)").arg(nReasonCode);
}

// Only wires the timers; the library is not touched until Start. The housekeeping timer repeats,
// while the reconnect and connect timers fire once per start, for the next attempt and for the
// limit on the current one.
CMqttClient::CMqttClient(MqttClientConfig config, QObject* parent) : QObject(parent), m_config(std::move(config))
{
    m_housekeepingTimer.setInterval(kHousekeepingMs);
    connect(&m_housekeepingTimer, &QTimer::timeout, this, &CMqttClient::OnHousekeeping);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &CMqttClient::TryConnect);
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        // Without a read notifier the attempt has already failed and its retry is scheduled;
        // reporting it again would double the backoff a second time.
        if (!m_bConnected && m_pReadNotifier)
            ConnectionLost(QStringLiteral("the broker did not answer the connection"));
    });
}

// The notifiers go before the client because destroying it closes the socket they watch. m_pMosq
// is null when Start was not called or could not make a client.
CMqttClient::~CMqttClient()
{
    m_pReadNotifier.reset();
    m_pWriteNotifier.reset();
    if (m_pMosq)
        m_pLib->mosquitto_destroy(m_pMosq);
}

// Prepares the client and makes the first attempt. Protocol version, login, TLS and last will must
// be set before TryConnect, since they shape the connection and its opening packet. False means
// the setup failed; an unreachable broker still gives true and is retried.
bool CMqttClient::Start(QString& error)
{
    if (m_bStarted)
        return true;
    m_pLib = LoadMosquitto(error);
    if (!m_pLib)
        return false;
    const QByteArray id = m_config.strClientId.toUtf8();
    // An empty id is passed as null, for which the library makes one up; that needs the clean
    // start requested by `true`. `this` comes back to the callbacks as `self`.
    m_pMosq = m_pLib->mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
    if (!m_pMosq) {
        error = QStringLiteral("cannot make an MQTT client");
        return false;
    }
    // Publish properties and the no-local subscription option exist only in MQTT 5, so the version
    // must be chosen before connecting.
    m_pLib->mosquitto_int_option(m_pMosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    m_pLib->mosquitto_connect_v5_callback_set(m_pMosq, &CMqttClient::OnConnectThunk);
    m_pLib->mosquitto_disconnect_v5_callback_set(m_pMosq, &CMqttClient::OnDisconnectThunk);
    m_pLib->mosquitto_message_v5_callback_set(m_pMosq, &CMqttClient::OnMessageThunk);
    m_pLib->mosquitto_publish_v5_callback_set(m_pMosq, &CMqttClient::OnPublishThunk);
    m_pLib->mosquitto_subscribe_v5_callback_set(m_pMosq, &CMqttClient::OnSubscribeThunk);

    if (!m_config.login.strUser.isEmpty()) {
        const QByteArray user = m_config.login.strUser.toUtf8();
        const QByteArray password = m_config.login.strPassword.toUtf8();
        // An empty password is passed as null, which sends the user name without a password.
        if (m_pLib->mosquitto_username_pw_set(m_pMosq, user.constData(),
                                              password.isEmpty() ? nullptr : password.constData())
            != MOSQ_ERR_SUCCESS) {
            error = QStringLiteral("the broker user name is not valid UTF-8");
            return false;
        }
    }
    if (m_config.address.bTls) {
        const QByteArray ca = Path(m_config.strCaFile);
        const QByteArray cert = Path(m_config.strCertFile);
        const QByteArray key = Path(m_config.strKeyFile);
        // Without a CA file the broker's certificate is checked against the system's certificate
        // store.
        if (ca.isEmpty())
            m_pLib->mosquitto_int_option(m_pMosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        const int rc = m_pLib->mosquitto_tls_set(m_pMosq, ca.isEmpty() ? nullptr : ca.constData(), nullptr,
                                                 cert.isEmpty() ? nullptr : cert.constData(),
                                                 key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = QStringLiteral("cannot use the TLS files: %1")
                        .arg(QString::fromUtf8(m_pLib->mosquitto_strerror(rc)));
            return false;
        }
    } else if (!m_config.strCertFile.isEmpty()) {
        error = QStringLiteral("a client certificate needs an mqtts:// broker");
        return false;
    }
    // The broker receives the will with the connect packet and publishes it, at QoS 1, if the
    // connection ends without a proper goodbye.
    if (!m_config.willTopic.isEmpty()) {
        const int rc = m_pLib->mosquitto_will_set_v5(m_pMosq, m_config.willTopic.constData(),
                                                     int(m_config.willPayload.size()), m_config.willPayload.constData(),
                                                     1, m_config.bWillRetain, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = QStringLiteral("cannot set the last will: %1")
                        .arg(QString::fromUtf8(m_pLib->mosquitto_strerror(rc)));
            return false;
        }
    }
    // Set before connecting, so a second Start returns at once. An attempt that fails immediately
    // emits ConnectFailed from inside this call, before Start returns.
    m_bStarted = true;
    m_housekeepingTimer.start();
    TryConnect();
    return true;
}

// Ends the client for good: no method here clears m_bStopping, and TryConnect and ConnectionLost
// obey it. The normal disconnection makes the broker drop the last will. Disconnected is not
// emitted for a stop the caller asked for, and the library client lives on until the destructor.
void CMqttClient::Stop()
{
    if (!m_pMosq || m_bStopping)
        return;
    m_bStopping = true;
    m_reconnectTimer.stop();
    if (m_bConnected) {
        m_pLib->mosquitto_disconnect_v5(m_pMosq, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
        // The goodbye goes out now; nothing reads after it.
        m_pLib->mosquitto_loop_write(m_pMosq, 1);
    }
    m_bConnected = false;
    m_pReadNotifier.reset();
    m_pWriteNotifier.reset();
    m_housekeepingTimer.stop();
}

// Starts one attempt without waiting for its outcome. Success is reported later by OnConnack,
// failure by ConnectionLost, which schedules the next attempt.
void CMqttClient::TryConnect()
{
    if (m_bStopping)
        return;
    const QByteArray host = m_config.address.strHost.toUtf8();
    // The first attempt hands over host, port and keepalive; later ones reuse what the library
    // stored then.
    const int rc = m_bEverTried
                       ? m_pLib->mosquitto_reconnect_async(m_pMosq)
                       : m_pLib->mosquitto_connect_bind_async(m_pMosq, host.constData(), m_config.address.wPort,
                                                              m_config.nKeepAliveSeconds, nullptr);
    m_bEverTried = true;
    // Started before the result is known. If the attempt fails at once, no read notifier exists
    // and the timeout does nothing; the next attempt restarts the timer.
    m_connectTimer.start(m_config.nConnectTimeoutMs);
    if (rc != MOSQ_ERR_SUCCESS) {
        // For MOSQ_ERR_ERRNO the cause is in errno, which must be read before another call can
        // change it.
        ConnectionLost(rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(errno))
                                            : QString::fromUtf8(m_pLib->mosquitto_strerror(rc)));
        return;
    }
    WatchSocket();
}

// Each attempt may open a new socket, so notifiers for the old descriptor are replaced. The read
// notifier also serves as the sign that an attempt or connection is alive; the other methods test
// it before calling the library.
void CMqttClient::WatchSocket()
{
    m_pReadNotifier.reset();
    m_pWriteNotifier.reset();
    const int fd = m_pLib->mosquitto_socket(m_pMosq);
    if (fd < 0)
        return;
    m_pReadNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_pReadNotifier.get(), &QSocketNotifier::activated, this, &CMqttClient::OnReadable);
    m_pWriteNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(m_pWriteNotifier.get(), &QSocketNotifier::activated, this, &CMqttClient::OnWritable);
    // A connect in progress completes when the socket becomes writable.
    m_pWriteNotifier->setEnabled(true);
}

void CMqttClient::OnReadable()
{
    Check(m_pLib->mosquitto_loop_read(m_pMosq, kMaxPacketsPerRead));
}

void CMqttClient::OnWritable()
{
    // A TLS handshake is only driven by the read call: a connect that
    // became writable before the broker sent anything would otherwise
    // wait here, writable, until the connect timeout.
    if (!m_bConnected)
        Check(m_pLib->mosquitto_loop_read(m_pMosq, 1));
    // The read above may have ended the connection through Check, which removes the notifiers; the
    // write is then skipped.
    if (m_pReadNotifier)
        Check(m_pLib->mosquitto_loop_write(m_pMosq, kMaxPacketsPerRead));
}

void CMqttClient::OnHousekeeping()
{
    // A handshake step that found the socket neither readable nor
    // writable is tried again here.
    if (m_pReadNotifier && !m_bConnected)
        Check(m_pLib->mosquitto_loop_read(m_pMosq, 1));
    // Tested again because the handshake step above may just have lost the connection.
    if (m_pReadNotifier)
        Check(m_pLib->mosquitto_loop_misc(m_pMosq));
}

// Takes the result of each read, write and housekeeping call. Library callbacks run inside those
// calls, so what OnConnack or the disconnect callback noted is already in place here.
void CMqttClient::Check(int rc)
{
    if (rc == MOSQ_ERR_SUCCESS) {
        UpdateWriteInterest();
        return;
    }
    if (!m_pReadNotifier)
        return; // already handled inside the call
    // A noted text, such as the broker's refusal, says more than the code returned by the loop
    // call and therefore goes first.
    ConnectionLost(m_strLastError.isEmpty() ? QString::fromUtf8(m_pLib->mosquitto_strerror(rc)) : m_strLastError);
}

// An idle socket is nearly always writable, so a write notifier left on would fire without pause.
// It is enabled only while the library still has something to send.
void CMqttClient::UpdateWriteInterest()
{
    if (m_pWriteNotifier && m_pMosq)
        m_pWriteNotifier->setEnabled(m_pLib->mosquitto_want_write(m_pMosq));
}

// The common end of failed attempts and lost connections. Notifiers and m_bConnected are cleared
// before the signals, so a handler that publishes gets its message queued or dropped, not sent on
// a dead connection.
void CMqttClient::ConnectionLost(const QString& reason)
{
    m_pReadNotifier.reset();
    m_pWriteNotifier.reset();
    const bool wasConnected = m_bConnected;
    m_bConnected = false;
    m_strLastError = reason;
    if (m_bStopping)
        return;
    // The wait doubles up to the maximum: with a minimum of 1000 and a maximum of 5000 it runs
    // 1000, 2000, 4000, 5000, 5000. OnConnack sets it back to 0, so the next loss begins at the
    // minimum.
    m_nBackoffMs = m_nBackoffMs == 0 ? m_config.nMinBackoffMs : std::min(m_nBackoffMs * 2, m_config.nMaxBackoffMs);
    m_reconnectTimer.start(m_nBackoffMs);
    if (wasConnected)
        Q_EMIT Disconnected(reason);
    else
        Q_EMIT ConnectFailed(reason);
}

void CMqttClient::OnConnectThunk(mosquitto*, void* self, int rc, int, const mqtt5__property*)
{
    static_cast<CMqttClient*>(self)->OnConnack(rc);
}

// Handles the broker's answer, called from within a library read. On success the order matters:
// subscriptions first, then the queued messages, then Connected, so that replies to queued
// requests find their subscription and a handler's own messages follow the older ones.
void CMqttClient::OnConnack(int rc)
{
    if (rc != 0) {
        // The broker closes the connection next; the read that follows
        // schedules the retry.
        m_strLastError = QStringLiteral("the broker refused the connection: %1")
                             .arg(QString::fromUtf8(m_pLib->mosquitto_reason_string(rc)));
        return;
    }
    // Must be set before Connected is emitted, or messages published by its handlers would be
    // queued with nothing left to send them until the next connect.
    m_bConnected = true;
    m_connectTimer.stop();
    m_nBackoffMs = 0;
    m_strLastError.clear();
    // A clean start leaves the broker without earlier subscriptions, so the whole list is sent
    // again after each connect.
    for (const Subscription& subscription : m_subscriptions)
        m_pLib->mosquitto_subscribe_v5(m_pMosq, nullptr, subscription.filter.constData(), subscription.nQos,
                                       subscription.nOptions, nullptr);
    std::deque<Pending> queued;
    // The queue is emptied before sending; a message the library refuses is not put back.
    queued.swap(m_queue);
    for (const Pending& message : queued)
        SendNow(message);
    Q_EMIT Connected();
}

// Only notes the reason; the loop call that triggered it returns an error afterwards, and Check
// does the rest. Code 0 means a disconnect this side asked for, and a text already noted is kept.
void CMqttClient::OnDisconnectThunk(mosquitto*, void* self, int rc, const mqtt5__property*)
{
    auto* client = static_cast<CMqttClient*>(self);
    if (rc != 0 && client->m_strLastError.isEmpty())
        client->m_strLastError = QString::fromUtf8(client->m_pLib->mosquitto_reason_string(rc));
}

void CMqttClient::OnMessageThunk(mosquitto*, void* self, const mosquitto_message* message, const mqtt5__property* props)
{
    static_cast<CMqttClient*>(self)->OnMessage(message, props);
}

// Turns the library's message into one of our own. Everything is copied because the library frees
// the message and its properties after the callback.
void CMqttClient::OnMessage(const mosquitto_message* message, const mqtt5__property* props)
{
    MqttMessage received;
    received.topic = QByteArray(message->topic);
    // The payload is copied by length, as it may contain zero bytes; the topic is a
    // zero-terminated string.
    received.payload = QByteArray(static_cast<const char*>(message->payload), message->payloadlen);
    received.bRetain = message->retain;
    char* responseTopic = nullptr;
    // The property readers return allocated copies that the caller must release with free.
    if (m_pLib->mosquitto_property_read_string(props, MQTT_PROP_RESPONSE_TOPIC, &responseTopic, false)) {
        received.responseTopic = QByteArray(responseTopic);
        std::free(responseTopic);
    }
    void* correlation = nullptr;
    std::uint16_t correlationLength = 0;
    if (m_pLib->mosquitto_property_read_binary(props, MQTT_PROP_CORRELATION_DATA, &correlation, &correlationLength,
                                               false)) {
        received.correlationData = QByteArray(static_cast<const char*>(correlation), correlationLength);
        // Tells correlation data that is present but empty from none at all.
        received.bHasCorrelation = true;
        std::free(correlation);
    }
    // Capped so the unsigned value cannot turn negative as an int: 4294967295 becomes 2147483647.
    // Without the property the field keeps its default.
    std::uint32_t expiry = 0;
    if (m_pLib->mosquitto_property_read_int32(props, MQTT_PROP_MESSAGE_EXPIRY_INTERVAL, &expiry, false))
        received.nExpirySeconds = int(std::min<std::uint32_t>(expiry, 0x7FFFFFFF));
    Q_EMIT MessageReceived(received);
}

// `mid` is the number Publish returned for a message with QoS above 0. The library also reports
// QoS 0 messages once they are sent, for which Publish returned 0.
void CMqttClient::OnPublishThunk(mosquitto*, void* self, int mid, int rc, const mqtt5__property*)
{
    Q_EMIT static_cast<CMqttClient*>(self)->Acknowledged(mid, rc);
}

// Emitted once per acknowledgement and again after each reconnect, without telling which filter it
// was or whether the broker granted it.
void CMqttClient::OnSubscribeThunk(mosquitto*, void* self, int, int, const int*, const mqtt5__property*)
{
    Q_EMIT static_cast<CMqttClient*>(self)->Subscribed();
}

// Sends now or queues until the next connect. A result above 0 is the number Acknowledged will
// carry; 0 covers QoS 0, queued and dropped messages alike, so a queued message's later
// acknowledgement cannot be matched by number.
int CMqttClient::Publish(const QByteArray& topic, const QByteArray& payload, const MqttPublishOptions& options)
{
    Pending message{topic, payload, options};
    if (m_bConnected)
        return SendNow(message);
    if (m_config.nQueueLimit <= 0) {
        ++m_nDropped;
        return 0;
    }
    // Makes room by dropping the oldest: with a limit of 3 and A, B, C waiting, D pushes out A and
    // leaves B, C, D.
    while (int(m_queue.size()) >= m_config.nQueueLimit) {
        m_queue.pop_front();
        ++m_nDropped;
    }
    m_queue.push_back(std::move(message));
    return 0;
}

int CMqttClient::SendNow(const Pending& message)
{
    // The library copies the properties while publishing, so this list may be freed on every way
    // out.
    CProperties props(*m_pLib);
    if (!AddPublishProperties(*m_pLib, props, message.options))
        return 0;
    int mid = 0;
    const int rc = m_pLib->mosquitto_publish_v5(m_pMosq, &mid, message.topic.constData(), int(message.payload.size()),
                                                message.payload.constData(), message.options.nQos,
                                                message.options.bRetain, props.List());
    if (rc != MOSQ_ERR_SUCCESS) {
        ++m_nDropped;
        return 0;
    }
    // The write notifier is usually off when idle; without this, bytes the library could not send
    // at once would wait for another event.
    UpdateWriteInterest();
    return message.options.nQos > 0 ? mid : 0;
}

// Records the filter for OnConnack to repeat and, when connected, subscribes at once. Filters are
// not compared, so the same one given twice is subscribed twice.
void CMqttClient::Subscribe(const QByteArray& filter, int nQos, bool bNoLocal)
{
    // With no-local set, the broker does not send this client's own publications back to it.
    const Subscription subscription{filter, nQos, bNoLocal ? int(MQTT_SUB_OPT_NO_LOCAL) : 0};
    m_subscriptions.push_back(subscription);
    if (m_bConnected) {
        m_pLib->mosquitto_subscribe_v5(m_pMosq, nullptr, filter.constData(), nQos, subscription.nOptions, nullptr);
        UpdateWriteInterest();
    }
}
