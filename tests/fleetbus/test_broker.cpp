// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_broker.h"

#include "support/event_wait.h"
#include "support/free_port.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <pwd.h>
#include <unistd.h>

namespace {

// Runs a real mosquitto on the loopback address for a test and records what clients receive from
// it. Start picks two ports, MakeFiles turns them and the run's temporary folder into
// certificates, a password file and a configuration, and Launch starts the process and waits until
// it accepts connections. The ports must be known before the files are made, because they are
// written into the configuration; Restart skips both steps and reuses what is there. A recording
// client takes its settings from the started broker and keeps messages in arrival order, to be
// looked up by topic. Failures come back as false, in the broker with a reason for the caller.
constexpr int kStartLimitMs = 15000;
const char* const kUsers[] = {"site-a", "site-b", "operator", "admin", "viewer"};
// A desk that may only watch, which the packaged roles do not have: the
// broker refuses its DataScope leases.
constexpr char kViewerAcl[] = "\nuser viewer\ntopic read tavimoor/#\n";

// Replaces existing content. Rights are set only after the file is closed, and the empty default
// leaves those the system gave a new file.
bool WriteFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions = {})
{
    QFile file(path);
    // write returns the number of bytes taken or -1, so one comparison covers an error and a short
    // write; empty content gives 0 and passes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    return permissions == QFileDevice::Permissions{} || file.setPermissions(permissions);
}

// A file that cannot be opened and an empty one give the same empty result; MakeFiles treats both
// as missing.
QByteArray ReadSourceFile(const char* name)
{
    QFile file(QStringLiteral(NMS_MOSQUITTO_CONFIG_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Success takes all three: an end within 30 seconds, no crash, and exit code 0. The arguments go
// to the program as a list without a shell, so spaces in a path or in a certificate subject need
// no quoting.
bool RunTool(const QString& program, const QStringList& args, QString& error)
{
    QProcess process;
    // Command line tools explain their failures on stderr; merging the channels lets the single
    // readAll below put that text into the error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
                + QString::fromLocal8Bit(process.readAll()) + process.errorString();
        return false;
    }
    return true;
}

CTestBroker::~CTestBroker()
{
    // The members are destroyed after this body, so the broker has ended before m_dir removes the
    // folder with its files.
    Stop();
}

QString CTestBroker::CaFile() const
{
    return m_dir.filePath(QStringLiteral("certs/ca.crt"));
}

// Only builds the path. MakeFiles issues a certificate for site-b alone, so for other users the
// file does not exist.
QString CTestBroker::ClientCertFile(const QString& user) const
{
    return m_dir.filePath(QStringLiteral("certs/") + user + QStringLiteral(".crt"));
}

QString CTestBroker::ClientKeyFile(const QString& user) const
{
    return m_dir.filePath(QStringLiteral("certs/") + user + QStringLiteral(".key"));
}

// Derived from the name alone, so the broker's password file, ClientConfig and the login file
// agree without anything being stored.
QString CTestBroker::Password(const QString& user)
{
    return user + QStringLiteral("-secret");
}

// Works in the order of dependence: the CA, the server and client certificates it signs, the
// passwords, and last the configuration that names them all. m_wPort and m_wCertificatePort must
// already be set. The first failure ends it with the reason in error.
bool CTestBroker::MakeFiles(QString& error)
{
    const QString certs = m_dir.filePath(QStringLiteral("certs"));
    const QString openssl = QStringLiteral(NMS_OPENSSL);
    // With -nodes the private keys are not encrypted; otherwise openssl, and later mosquitto,
    // would ask for a passphrase in a run nobody attends.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    const QString ext = certs + QStringLiteral("/server.ext");
    if (!QDir().mkpath(certs) || !WriteFile(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost\n")) {
        error = QStringLiteral("cannot write in %1").arg(certs);
        return false;
    }
    // Each step reads what the one before wrote: the CA key and certificate, then the server's key
    // and request, then the signature over that request. The || chain stops at the first failure
    // and so keeps its message in error.
    if (!RunTool(openssl,
                 QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                     + QStringList{QStringLiteral("-keyout"), certs + QStringLiteral("/ca.key"), QStringLiteral("-out"),
                                   certs + QStringLiteral("/ca.crt"), QStringLiteral("-days"), QStringLiteral("2"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=fleet test CA")},
                 error)
        || !RunTool(openssl,
                    QStringList{QStringLiteral("req")} + ec
                        + QStringList{QStringLiteral("-keyout"), certs + QStringLiteral("/server.key"),
                                      QStringLiteral("-out"), certs + QStringLiteral("/server.csr"),
                                      QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
                    error)
        || !RunTool(openssl,
                    {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     certs + QStringLiteral("/server.csr"), QStringLiteral("-CA"), certs + QStringLiteral("/ca.crt"),
                     QStringLiteral("-CAkey"), certs + QStringLiteral("/ca.key"), QStringLiteral("-CAcreateserial"),
                     QStringLiteral("-out"), certs + QStringLiteral("/server.crt"), QStringLiteral("-days"),
                     QStringLiteral("2"), QStringLiteral("-extfile"), ext},
                    error))
        return false;

    // The common name has to equal the ACL user, since the certificate listener takes the login
    // from it.
    const QString client = certs + QStringLiteral("/site-b");
    if (!RunTool(openssl,
                 QStringList{QStringLiteral("req")} + ec
                     + QStringList{QStringLiteral("-keyout"), client + QStringLiteral(".key"), QStringLiteral("-out"),
                                   client + QStringLiteral(".csr"), QStringLiteral("-subj"),
                                   QStringLiteral("/CN=site-b")},
                 error)
        || !RunTool(openssl,
                    {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     client + QStringLiteral(".csr"), QStringLiteral("-CA"), certs + QStringLiteral("/ca.crt"),
                     QStringLiteral("-CAkey"), certs + QStringLiteral("/ca.key"), QStringLiteral("-CAcreateserial"),
                     QStringLiteral("-out"), client + QStringLiteral(".crt"), QStringLiteral("-days"),
                     QStringLiteral("2")},
                    error))
        return false;

    const QString passwd = m_dir.filePath(QStringLiteral("tavimoor.passwd"));
    for (const char* user : kUsers) {
        // With -b the password is taken from the command line instead of a prompt.
        QStringList args{QStringLiteral("-b")};
        // -c creates the file anew and would drop users already in it, so only the first round
        // passes it: site-a creates the file, the other four are added.
        if (!QFile::exists(passwd))
            args << QStringLiteral("-c");
        if (!RunTool(QStringLiteral(NMS_MOSQUITTO_PASSWD),
                     args << passwd << QLatin1String(user) << Password(QLatin1String(user)), error))
            return false;
    }
    QFile::setPermissions(passwd, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The packaged files, with this run's folder, port and loopback address.
    QByteArray config = ReadSourceFile("tavimoor.conf");
    const QByteArray packagedAcl = ReadSourceFile("tavimoor.acl");
    // An empty ACL has to stay empty here. With the viewer lines appended, the check below could
    // no longer notice that the packaged file was not read.
    const QByteArray acl = packagedAcl.isEmpty() ? packagedAcl : packagedAcl + kViewerAcl;
    if (config.isEmpty() || acl.isEmpty()) {
        error = QStringLiteral("the packaged mosquitto files are missing");
        return false;
    }
    config.replace("/etc/mosquitto/", QFile::encodeName(m_dir.path()) + '/');
    config.replace("/var/lib/mosquitto/", QFile::encodeName(m_dir.path()) + '/');
    config.replace("listener 8883", "listener " + QByteArray::number(m_wPort) + " 127.0.0.1");
    // Started by root, mosquitto would become the user "mosquitto", who may
    // not read this run's files: it stays who started it.
    const struct passwd* self = ::getpwuid(::geteuid());
    // getpwuid gives null for a user id without an account entry; the configuration then gets no
    // user line.
    if (self)
        config += QByteArray("user ") + self->pw_name + '\n';
    // The certificate listener, as the README describes it.
    const QByteArray certDir = QFile::encodeName(certs);
    // mosquitto applies the certificate options to the listener named before them, so they must
    // follow this listener line and not the first one.
    config += "listener " + QByteArray::number(m_wCertificatePort) + " 127.0.0.1\ncafile " + certDir
              + "/ca.crt\ncertfile " + certDir + "/server.crt\nkeyfile " + certDir
              + "/server.key\nrequire_certificate true\nuse_identity_as_username true\n";
    // Logging to stderr brings the broker's messages into the process channel that Log() reads.
    config += "log_dest stderr\nlog_type error\nlog_type warning\nlog_type notice\n";
    if (!WriteFile(m_dir.filePath(QStringLiteral("tavimoor.conf")), config)
        || !WriteFile(m_dir.filePath(QStringLiteral("tavimoor.acl")), acl,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        error = QStringLiteral("cannot write the broker configuration");
        return false;
    }
    return true;
}

bool CTestBroker::Start(QString& error)
{
    if (!m_dir.isValid()) {
        error = QStringLiteral("no temporary folder");
        return false;
    }
    m_wPort = FreeListenPort();
    m_wCertificatePort = FreeListenPort(m_wPort);
    if (m_wPort == 0 || m_wCertificatePort == 0) {
        error = QStringLiteral("no free port in 20000-32000");
        return false;
    }
    return MakeFiles(error) && Launch(error);
}

// Ready means that the password listener accepts a TCP connection; no TLS handshake or login is
// tried here.
bool CTestBroker::Launch(QString& error)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral(NMS_MOSQUITTO),
                    {QStringLiteral("-c"), m_dir.filePath(QStringLiteral("tavimoor.conf"))});
    const bool ready = WaitUntil(
        [&] {
            // A broker that has already ended, for example over a bad configuration, stops the
            // wait at once instead of using up the 15 seconds. The check after the wait tells this
            // case from a real start.
            if (m_process.state() == QProcess::NotRunning)
                return true;
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_wPort);
            return socket.waitForConnected(200);
        },
        kStartLimitMs);
    if (!ready || m_process.state() == QProcess::NotRunning) {
        error = QStringLiteral("mosquitto did not start: ") + QString::fromLocal8Bit(Log());
        return false;
    }
    return true;
}

// Does nothing when the broker is not running, so the destructor may follow an explicit call. A
// broker that ignores the request for 10 seconds is killed.
void CTestBroker::Stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Takes the last output into m_baLog before Restart can start the process object again.
    Log();
}

// The certificates, passwords and ports stay as they were, so client settings handed out earlier
// remain valid.
bool CTestBroker::Restart(QString& error)
{
    Stop();
    return Launch(error);
}

// readAll empties the process buffer, so the output is gathered in m_baLog; the result covers all
// runs of the broker since this object was made.
QByteArray CTestBroker::Log()
{
    m_baLog += m_process.readAll();
    return m_baLog;
}

// Call it after Start, as the port is 0 before. The address must be one named in the server
// certificate. Waits of 100 to 500 ms let a client return soon after Restart.
MqttClientConfig CTestBroker::ClientConfig(const QString& user, const QString& clientId) const
{
    MqttClientConfig config;
    config.address = {QStringLiteral("127.0.0.1"), m_wPort, true};
    config.strClientId = clientId;
    config.login = {user, Password(user)};
    config.strCaFile = CaFile();
    config.nMinBackoffMs = 100;
    config.nMaxBackoffMs = 500;
    return config;
}

// Writes one line of user, colon and password to a file named after the user; another call for the
// same user rewrites it.
QString CTestBroker::WritePasswordFile(const QString& user) const
{
    const QString path = m_dir.filePath(user + QStringLiteral(".login"));
    WriteFile(path, (user + QLatin1Char(':') + Password(user) + QLatin1Char('\n')).toUtf8(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// Building the list also writes the login file, which lasts only as long as the broker object and
// its folder.
QStringList CTestBroker::CollectorArgs(const QString& user) const
{
    return {QStringLiteral("--mqtt"),
            QStringLiteral("mqtts://127.0.0.1:%1").arg(m_wPort),
            QStringLiteral("--mqtt-id"),
            user,
            QStringLiteral("--mqtt-password-file"),
            WritePasswordFile(user),
            QStringLiteral("--mqtt-ca"),
            CaFile()};
}

// Only connects the signals; nothing goes to the broker before Attach. The handlers capture this,
// so the object has to stay where it was made.
CRecordingClient::CRecordingClient(const CTestBroker& broker, const QString& user, const QString& clientId)
    : m_client(broker.ClientConfig(user, clientId))
{
    QObject::connect(&m_client, &CMqttClient::MessageReceived,
                     [this](const MqttMessage& message) { m_messages.push_back(message); });
    QObject::connect(&m_client, &CMqttClient::Subscribed, [this] { ++m_nSubscribed; });
    QObject::connect(&m_client, &CMqttClient::Acknowledged, [this](int mid, int rc) { m_acks.emplace_back(mid, rc); });
}

bool CRecordingClient::Attach(const QList<QByteArray>& filters)
{
    for (const QByteArray& filter : filters)
        m_client.Subscribe(filter);
    QString error;
    // The target is relative, so an earlier count does not satisfy it: with 2 already counted and
    // 3 filters, the wait ends at 5.
    const int nBefore = m_nSubscribed;
    return m_client.Start(error) && WaitUntil([&] { return m_nSubscribed >= nBefore + int(filters.size()); }, 10000);
}

// Compares whole topics, without wildcards, from the newest message back. The pointer refers into
// m_messages and may become invalid when another message arrives.
const MqttMessage* CRecordingClient::Last(const QByteArray& topic) const
{
    for (auto it = m_messages.rbegin(); it != m_messages.rend(); ++it) {
        if (it->topic == topic)
            return &*it;
    }
    return nullptr;
}

// Returns copies in arrival order, which stay valid while more messages come in.
std::vector<MqttMessage> CRecordingClient::On(const QByteArray& topic) const
{
    std::vector<MqttMessage> found;
    for (const MqttMessage& message : m_messages) {
        if (message.topic == topic)
            found.push_back(message);
    }
    return found;
}
