// SPDX-License-Identifier: GPL-3.0-or-later
#include "web_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gnutls/gnutls.h>
#include <yaml-cpp/yaml.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <set>

namespace {

// Turns a YAML web configuration into a WebConfig, or into one message naming the file and the
// fault. LoadWebConfig parses the text and passes each section to a CReader, which checks the keys
// first and then the values, and stops at the first fault. Certificate files are loaded into
// memory and tried out in GnuTLS before the settings are accepted. The result is built in a local
// copy, so the caller's settings change only on success. The limit here, 1048576 bytes, holds for
// the configuration and for each file it names.
constexpr qint64 kMaxFileSize = 1 << 20;

struct TlsVersion {
    const char* szName;
    const char* szPriority;
};
// The order must stay from oldest to newest: the index serves as the version's rank when min and
// max are compared, and as the loop range when the priority string is built.
const TlsVersion kVersions[] = {
    {"TLS10", "+VERS-TLS1.0"}, {"TLS11", "+VERS-TLS1.1"}, {"TLS12", "+VERS-TLS1.2"}, {"TLS13", "+VERS-TLS1.3"}};

int VersionIndex(const std::string& name)
{
    for (int i = 0; i < int(std::size(kVersions)); ++i) {
        if (name == kVersions[i].szName)
            return i;
    }
    return -1;
}

struct ClientAuthName {
    const char* szName;
    ClientAuth mode;
};
const ClientAuthName kClientAuthNames[] = {{"NoClientCert", ClientAuth::None},
                                           {"RequestClientCert", ClientAuth::Request},
                                           {"RequireAnyClientCert", ClientAuth::RequireAny},
                                           {"VerifyClientCertIfGiven", ClientAuth::VerifyIfGiven},
                                           {"RequireAndVerifyClientCert", ClientAuth::RequireAndVerify}};

// Keys of the format this collector cannot honour; refusing them is safer
// than serving with a weaker setting than the file asks for.
const std::set<std::string> kUnsupported = {
    "cipher_suites", "curve_preferences", "client_allowed_sans", "headers", "cert", "key"};

// Holds the path for messages and a reference to the caller's error text, which must outlive the
// reader. Its checks return true to go on, or false once Fail has set the message.
class CReader {
public:
    CReader(QString path, QString& error) : m_strPath(std::move(path)), m_strError(error) {}

    // Returns false so that a caller can set the message and give up in a single return statement.
    bool Fail(const QString& message)
    {
        m_strError = m_strPath + QStringLiteral(": ") + message;
        return false;
    }

    // Only known keys, each a scalar unless listed as a map.
    bool CheckKeys(const YAML::Node& node, const char* szWhere, const std::set<std::string>& known,
                   const std::set<std::string>& maps = {})
    {
        if (!node.IsMap())
            return Fail(QStringLiteral("%1 must be a mapping").arg(QLatin1String(szWhere)));
        for (const auto& item : node) {
            const std::string key = item.first.as<std::string>();
            // Tested before the known keys, so that a setting recognised but not honoured gets a
            // clearer message than "unknown key".
            if (kUnsupported.count(key))
                return Fail(QStringLiteral("'%1' is not supported").arg(QString::fromStdString(key)));
            if (!known.count(key))
                return Fail(
                    QStringLiteral("unknown key '%1' in %2").arg(QString::fromStdString(key), QLatin1String(szWhere)));
            const bool isMap = maps.count(key) > 0;
            // A section key with nothing after it parses as null and passes as an empty section;
            // for the other keys null is a fault.
            if (isMap ? !item.second.IsMap() && !item.second.IsNull() : !item.second.IsScalar()) {
                return Fail((isMap ? QStringLiteral("'%1' must be a mapping") : QStringLiteral("bad value for '%1'"))
                                .arg(QString::fromStdString(key)));
            }
        }
        return true;
    }

    bool ReadFile(const YAML::Node& node, const char* szKey, QByteArray& out)
    {
        const QString name = QString::fromStdString(node[szKey].as<std::string>());
        // Relative names are resolved against the configuration file's folder, not the working
        // directory; absolute names stay as they are.
        const QString path = QDir(QFileInfo(m_strPath).absolutePath()).absoluteFilePath(name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Fail(QStringLiteral("%1 %2: %3").arg(QLatin1String(szKey), path, file.errorString()));
        if (file.size() > kMaxFileSize)
            return Fail(QStringLiteral("%1 %2 is too large").arg(QLatin1String(szKey), path));
        out = file.readAll();
        return true;
    }

    bool ReadTls(const YAML::Node& tls, WebConfig& out)
    {
        if (!CheckKeys(tls, "tls_server_config",
                       {"cert_file", "key_file", "client_auth_type", "client_ca_file", "min_version", "max_version",
                        "prefer_server_cipher_suites"}))
            return false;
        // Certificate and key come as a pair. With neither, an empty section leaves TLS off, but
        // any other key, such as min_version alone, is refused rather than silently serving
        // without TLS.
        const bool hasCert = tls["cert_file"].IsDefined();
        const bool hasKey = tls["key_file"].IsDefined();
        if (hasCert != hasKey)
            return Fail(hasCert ? QStringLiteral("key_file missing") : QStringLiteral("cert_file missing"));
        if (!hasCert) {
            if (tls.size() > 0)
                return Fail(QStringLiteral("tls_server_config needs cert_file and key_file"));
            return true;
        }
        out.bTls = true;
        if (!ReadFile(tls, "cert_file", out.certPem) || !ReadFile(tls, "key_file", out.keyPem))
            return false;
        const std::string authName = tls["client_auth_type"] ? tls["client_auth_type"].as<std::string>()
                                                             : "NoClientCert";
        bool known = false;
        for (const ClientAuthName& entry : kClientAuthNames) {
            if (authName == entry.szName) {
                out.clientAuth = entry.mode;
                known = true;
            }
        }
        if (!known)
            return Fail(QStringLiteral("unknown client_auth_type '%1'").arg(QString::fromStdString(authName)));
        if (tls["client_ca_file"] && !ReadFile(tls, "client_ca_file", out.clientCaPem))
            return false;
        // A mode other than NoClientCert and a CA file need each other. An empty CA file counts as
        // missing here, since only the loaded bytes are tested.
        if (out.clientAuth != ClientAuth::None && out.clientCaPem.isEmpty())
            return Fail(
                QStringLiteral("client_auth_type %1 needs client_ca_file").arg(QString::fromStdString(authName)));
        if (out.clientAuth == ClientAuth::None && !out.clientCaPem.isEmpty())
            return Fail(QStringLiteral("client_ca_file given without a client_auth_type"));
        // Each bound has its own default, so max_version TLS11 alone is refused: the default
        // minimum TLS12 has index 2, above index 1.
        const int nMin = VersionIndex(tls["min_version"] ? tls["min_version"].as<std::string>() : "TLS12");
        const int nMax = VersionIndex(tls["max_version"] ? tls["max_version"].as<std::string>() : "TLS13");
        if (nMin < 0 || nMax < 0)
            return Fail(QStringLiteral("min_version and max_version are TLS10, TLS11, TLS12 or TLS13"));
        if (nMin > nMax)
            return Fail(QStringLiteral("min_version is above max_version"));
        // All versions are switched off first, then the range is added back. The defaults give
        // "NORMAL:-VERS-ALL:+VERS-TLS1.2:+VERS-TLS1.3".
        out.tlsPriorities = "NORMAL:-VERS-ALL";
        for (int i = nMin; i <= nMax; ++i)
            out.tlsPriorities += QByteArray(":") + kVersions[i].szPriority;
        return CheckCredentials(out);
    }

    // GnuTLS's own check, so a bad file is reported by name at start.
    bool CheckCredentials(const WebConfig& config)
    {
        gnutls_certificate_credentials_t raw = nullptr;
        if (gnutls_certificate_allocate_credentials(&raw) < 0)
            return Fail(QStringLiteral("cannot set up TLS"));
        // Frees the credentials on every return below, the failing ones included.
        std::unique_ptr<gnutls_certificate_credentials_st, decltype(&gnutls_certificate_free_credentials)> credentials(
            raw, gnutls_certificate_free_credentials);
        // The datum only points into the QByteArray, so config must stay unchanged while GnuTLS
        // reads it. The const_cast is there because gnutls_datum_t has no const pointer.
        auto datum = [](const QByteArray& pem) {
            return gnutls_datum_t{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.constData())),
                                  unsigned(pem.size())};
        };
        const gnutls_datum_t cert = datum(config.certPem);
        const gnutls_datum_t key = datum(config.keyPem);
        int status = gnutls_certificate_set_x509_key_mem(raw, &cert, &key, GNUTLS_X509_FMT_PEM);
        if (status < 0)
            return Fail(QStringLiteral("certificate and key: %1").arg(QString::fromUtf8(gnutls_strerror(status))));
        if (!config.clientCaPem.isEmpty()) {
            const gnutls_datum_t ca = datum(config.clientCaPem);
            status = gnutls_certificate_set_x509_trust_mem(raw, &ca, GNUTLS_X509_FMT_PEM);
            // This call returns the number of certificates it took, so 0 is a failure as well,
            // unlike the key call above where only negative values are.
            if (status <= 0)
                return Fail(QStringLiteral("client_ca_file holds no certificate"));
        }
        gnutls_priority_t priority = nullptr;
        if (gnutls_priority_init(&priority, config.tlsPriorities.constData(), nullptr) < 0)
            return Fail(QStringLiteral("TLS versions not available"));
        gnutls_priority_deinit(priority);
        return true;
    }

    // A null section adds no users, which leaves the login off.
    bool ReadUsers(const YAML::Node& users, WebConfig& out)
    {
        if (users.IsNull())
            return true;
        if (!users.IsMap())
            return Fail(QStringLiteral("basic_auth_users must be a mapping"));
        for (const auto& item : users) {
            if (!item.second.IsScalar())
                return Fail(QStringLiteral("bad hash for a user"));
            const QByteArray user = QByteArray::fromStdString(item.first.as<std::string>());
            const QByteArray hash = QByteArray::fromStdString(item.second.as<std::string>());
            // HTTP Basic authentication joins name and password with a colon, so a name containing
            // one could never be matched.
            if (user.isEmpty() || user.contains(':'))
                return Fail(QStringLiteral("bad user name '%1'").arg(QString::fromUtf8(user)));
            if (!IsBcryptHash(hash))
                return Fail(QStringLiteral("the hash of user '%1' is not a bcrypt hash").arg(QString::fromUtf8(user)));
            out.users[user] = hash;
        }
        return true;
    }

private:
    QString m_strPath;
    QString& m_strError;
};

} // namespace

// Checks the form only, without hashing anything. The prefix "$2b$", a two-digit cost and "$" take
// 7 characters, and the 53 of salt and hash bring the total to 60. The length is tested first, so
// the fixed positions below exist.
bool IsBcryptHash(const QByteArray& text)
{
    if (text.size() != 60 || !(text.startsWith("$2a$") || text.startsWith("$2b$") || text.startsWith("$2y$")))
        return false;
    const char* alphabet = "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    if (text[6] != '$' || !std::isdigit(static_cast<unsigned char>(text[4]))
        || !std::isdigit(static_cast<unsigned char>(text[5])))
        return false;
    for (qsizetype i = 7; i < text.size(); ++i) {
        if (!std::strchr(alphabet, text[i]))
            return false;
    }
    return true;
}

bool LoadWebConfig(const QString& path, WebConfig& out, QString& error)
{
    CReader reader(path, error);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return reader.Fail(file.errorString());
    if (file.size() > kMaxFileSize)
        return reader.Fail(QStringLiteral("too large"));
    const QByteArray text = file.readAll();
    WebConfig config;
    // yaml-cpp throws on bad syntax and on failed conversions, so the reader's calls stay inside
    // the try and such faults also end as a message.
    try {
        const YAML::Node root = YAML::Load(text.toStdString());
        // An empty file is valid and yields the defaults: no TLS and no login.
        if (root.IsNull()) {
            out = config;
            return true;
        }
        if (!reader.CheckKeys(root, "the file", {"tls_server_config", "http_server_config", "basic_auth_users"},
                              {"tls_server_config", "http_server_config", "basic_auth_users"}))
            return false;
        if (root["tls_server_config"] && !root["tls_server_config"].IsNull()
            && !reader.ReadTls(root["tls_server_config"], config))
            return false;
        if (const YAML::Node http = root["http_server_config"];
            http && !http.IsNull() && !reader.CheckKeys(http, "http_server_config", {"http2"}))
            return false;
        if (root["basic_auth_users"] && !reader.ReadUsers(root["basic_auth_users"], config))
            return false;
    } catch (const YAML::Exception& e) {
        return reader.Fail(QString::fromStdString(e.what()));
    }
    out = config;
    return true;
}
