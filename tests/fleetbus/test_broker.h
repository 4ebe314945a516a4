// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real mosquitto on loopback for tests, set up as the packaged fleet
// configuration says (TLS, password file, the three-role ACL) with
// certificates and passwords made for the run, and a recording client.

#include "fleetbus/mqtt_client.h"

#include <QProcess>
#include <QTemporaryDir>
#include <vector>

class CTestBroker {
public:
    ~CTestBroker();
    // Makes the files and starts the broker; false with the reason.
    bool Start(QString& error);
    // SIGTERM, and waits for the end.
    void Stop();
    // Starts again on the same port with the same files.
    bool Restart(QString& error);

    quint16 Port() const { return m_wPort; }
    // A second listener where a client certificate is the login (its
    // common name the user); collector site-b has one.
    quint16 CertificatePort() const { return m_wCertificatePort; }
    QString ClientCertFile(const QString& user) const;
    QString ClientKeyFile(const QString& user) const;
    QString CaFile() const;
    // The users of the ACL: collectors site-a and site-b, operator, admin,
    // and viewer (read only, added for the tests).
    static QString Password(const QString& user);
    // A client of the broker logged in as the user, reconnecting quickly.
    MqttClientConfig ClientConfig(const QString& user, const QString& clientId) const;
    // A collector's --mqtt-password-file for the user (owner-only rights).
    QString WritePasswordFile(const QString& user) const;
    // The collector's options to publish to this broker as the user (its --mqtt-id).
    QStringList CollectorArgs(const QString& user) const;
    QString Dir() const { return m_dir.path(); }
    QByteArray Log();

private:
    bool MakeFiles(QString& error);
    bool Launch(QString& error);

    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_baLog;
    quint16 m_wPort = 0;
    quint16 m_wCertificatePort = 0;
};

// Runs a program to its end; false with its output when it fails.
bool RunTool(const QString& program, const QStringList& args, QString& error);

// A client that keeps every message of its subscriptions.
class CRecordingClient {
public:
    CRecordingClient(const CTestBroker& broker, const QString& user, const QString& clientId);
    CMqttClient& Client() { return m_client; }
    // Connects, subscribes and waits until the broker took every filter
    // (so nothing published later is missed).
    bool Attach(const QList<QByteArray>& filters);
    const std::vector<MqttMessage>& Messages() const { return m_messages; }
    // The last message on the topic, or null.
    const MqttMessage* Last(const QByteArray& topic) const;
    std::vector<MqttMessage> On(const QByteArray& topic) const;
    std::vector<std::pair<int, int>> m_acks; // message id, reason code

private:
    CMqttClient m_client;
    std::vector<MqttMessage> m_messages;
    int m_nSubscribed = 0;
};
