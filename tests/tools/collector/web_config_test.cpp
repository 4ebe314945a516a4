// SPDX-License-Identifier: GPL-3.0-or-later
// The web configuration file (TLS and logins), bcrypt checks, and the
// login cache and failure delays.

#include "basic_auth.h"
#include "support/event_wait.h"
#include "test_certificates.h"
#include "web_config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Loads web configuration files written by each test and checks the parsed settings or the reason
// for the refusal, then tests the bcrypt check and the login cache on their own. The fixture makes
// fresh certificates for each test in a temporary directory, and Write puts web.yml beside them,
// so the configurations can name certificate files by relative path. The login tests need no
// fixture; VerifyNow turns the callback of CBasicAuth into a plain return value.
class CWebConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QString error;
        ASSERT_TRUE(MakeTestCertificates(m_dir.path(), m_certs, error)) << error.toStdString();
    }
    // Each call replaces the file of the call before, so a test can load many texts from one path.
    // The file is closed on return, which writes out its buffer.
    QString Write(const QByteArray& text)
    {
        const QString path = m_dir.filePath(QStringLiteral("web.yml"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }

    QTemporaryDir m_dir;
    TestCertificates m_certs;
};

TEST_F(CWebConfigTest, ReadsTlsWithRelativeFilesAndUsers)
{
    const QByteArray hash = TestBcryptHash("secret");
    const QString path = Write("tls_server_config:\n"
                               "  cert_file: server.pem\n"
                               "  key_file: server.key\n"
                               "  client_auth_type: RequireAndVerifyClientCert\n"
                               "  client_ca_file: ca.pem\n"
                               "  min_version: TLS13\n"
                               "http_server_config:\n"
                               "  http2: false\n"
                               "basic_auth_users:\n"
                               "  prometheus: "
                               + hash + "\n");
    WebConfig config;
    QString error;
    ASSERT_TRUE(LoadWebConfig(path, config, error)) << error.toStdString();
    EXPECT_TRUE(config.bTls);
    EXPECT_TRUE(config.certPem.startsWith("-----BEGIN CERTIFICATE-----"));
    EXPECT_FALSE(config.keyPem.isEmpty());
    EXPECT_FALSE(config.clientCaPem.isEmpty());
    EXPECT_EQ(config.clientAuth, ClientAuth::RequireAndVerify);
    // A GnuTLS priority string: all protocol versions are taken out and TLS 1.3 alone is put back,
    // as min_version is TLS13 and no maximum is set.
    EXPECT_EQ(config.tlsPriorities, "NORMAL:-VERS-ALL:+VERS-TLS1.3");
    ASSERT_EQ(config.users.size(), 1u);
    EXPECT_EQ(config.users.at("prometheus"), hash);

    // An empty file and one with only users serve plain HTTP.
    for (const QByteArray& text : {QByteArray(), "basic_auth_users:\n  a: " + hash + "\n"}) {
        WebConfig plain;
        ASSERT_TRUE(LoadWebConfig(Write(text), plain, error)) << error.toStdString();
        EXPECT_FALSE(plain.bTls);
    }
}

TEST_F(CWebConfigTest, RefusesBadFilesWithTheReason)
{
    // A valid TLS section. Cases append lines indented by two spaces, which keeps them inside the
    // tls_server_config mapping.
    const QByteArray tls = "tls_server_config:\n  cert_file: server.pem\n  key_file: server.key\n";
    // Each text is paired with a part of the message it must give. The certificate cases fail in
    // different ways: a file that does not exist, the key of another certificate, a file that is
    // no PEM at all (web.yml itself), and a CA file that holds only a key. The $1$ hash is a valid
    // crypt format, MD5, but not bcrypt.
    const std::pair<QByteArray, const char*> cases[] = {
        {"tls_server_config: [\n", "yaml"},
        {"listen: 1\n", "unknown key 'listen'"},
        {"tls_server_config:\n  cert_file: server.pem\n", "key_file missing"},
        {"tls_server_config:\n  cert_file: nothere.pem\n  key_file: server.key\n", "nothere.pem"},
        {"tls_server_config:\n  cert_file: server.pem\n  key_file: client.key\n", "certificate and key"},
        {"tls_server_config:\n  cert_file: web.yml\n  key_file: server.key\n", "certificate and key"},
        {tls + "  client_auth_type: Sometimes\n", "client_auth_type"},
        {tls + "  client_auth_type: RequireAndVerifyClientCert\n", "needs client_ca_file"},
        {tls + "  client_ca_file: ca.pem\n", "without a client_auth_type"},
        {tls + "  client_auth_type: VerifyClientCertIfGiven\n  client_ca_file: server.key\n", "no certificate"},
        {tls + "  min_version: TLS14\n", "min_version"},
        {tls + "  min_version: TLS13\n  max_version: TLS12\n", "above max_version"},
        {tls + "  cipher_suites: [TLS_AES_128_GCM_SHA256]\n", "'cipher_suites' is not supported"},
        {"http_server_config:\n  headers:\n    X-A: b\n", "'headers' is not supported"},
        {"basic_auth_users:\n  alice: secret\n", "not a bcrypt hash"},
        {"basic_auth_users:\n  alice: $1$abc$abcdefghijklmnopqrstuv\n", "not a bcrypt hash"},
        {"basic_auth_users:\n  - alice\n", "mapping"},
    };
    for (const auto& [text, fault] : cases) {
        WebConfig config;
        // Set beforehand, so a load that cleared the settings before it failed would be noticed
        // below.
        config.bTls = true;
        QString error;
        EXPECT_FALSE(LoadWebConfig(Write(text), config, error)) << text.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(fault), Qt::CaseInsensitive))
            << text.toStdString() << " -> " << error.toStdString();
        // The message must begin with the path of the configuration file, also when the fault lies
        // in a file it names.
        EXPECT_TRUE(error.startsWith(m_dir.filePath(QStringLiteral("web.yml")))) << error.toStdString();
        EXPECT_TRUE(config.bTls) << "a refused file leaves the settings alone";
    }
    WebConfig config;
    QString error;
    EXPECT_FALSE(LoadWebConfig(m_dir.filePath(QStringLiteral("missing.yml")), config, error));
}

// The three prefixes mark variants of the same hash format. The wrong passwords are one letter
// short and empty, and a hash that is cut off must give false.
TEST(Bcrypt, EveryPrefixVerifiesItsPasswordOnly)
{
    for (const char* prefix : {"$2a$", "$2b$", "$2y$"}) {
        const QByteArray hash = TestBcryptHash("correct horse", prefix);
        ASSERT_TRUE(IsBcryptHash(hash)) << prefix;
        EXPECT_TRUE(VerifyBcrypt("correct horse", hash)) << prefix;
        EXPECT_FALSE(VerifyBcrypt("correct hors", hash)) << prefix;
        EXPECT_FALSE(VerifyBcrypt("", hash)) << prefix;
    }
    EXPECT_FALSE(VerifyBcrypt("x", "$2y$04$tooshort"));
}

// Waits up to 20 seconds for the answer, which arrives through a callback. With no answer the
// EXPECT fails and the result is false.
bool VerifyNow(CBasicAuth& auth, const QByteArray& user, const QByteArray& password)
{
    bool bDone = false;
    bool bOk = false;
    auth.Verify(user, password, QByteArray("\x7f\x00\x00\x01", 4), [&](bool ok) {
        bDone = true;
        bOk = ok;
    });
    EXPECT_TRUE(WaitUntil([&] { return bDone; }, 20000));
    return bOk;
}

TEST(BasicAuth, RemembersGoodLoginsAndDelaysRepeatedFailures)
{
    CBasicAuth auth({{"prometheus", TestBcryptHash("right")}});
    const QByteArray address("\x7f\x00\x00\x01", 4);
    // Nothing is remembered until a Verify has succeeded, even for a correct login.
    EXPECT_FALSE(auth.IsKnownGood("prometheus", "right"));
    EXPECT_TRUE(VerifyNow(auth, "prometheus", "right"));
    EXPECT_TRUE(auth.IsKnownGood("prometheus", "right"));
    // A remembered login must match in both user and password.
    EXPECT_FALSE(auth.IsKnownGood("prometheus", "wrong"));
    EXPECT_FALSE(auth.IsKnownGood("other", "right"));

    EXPECT_EQ(auth.FailureDelayMs(address), 0);
    EXPECT_FALSE(VerifyNow(auth, "prometheus", "wrong"));
    // An unknown user counts as a failure as well, even with a password that is right for someone
    // else.
    EXPECT_FALSE(VerifyNow(auth, "nobody", "right"));
    // Kept to show that the delay grows: the third failure must give a longer one than the first
    // two did.
    const int afterTwo = auth.FailureDelayMs(address);
    EXPECT_FALSE(VerifyNow(auth, "prometheus", "wrong"));
    EXPECT_GT(afterTwo, 0);
    EXPECT_GT(auth.FailureDelayMs(address), afterTwo);
    EXPECT_EQ(auth.FailureDelayMs(QByteArray("\x7f\x00\x00\x02", 4)), 0) << "other addresses are not slowed";
    // A good login clears the address's record.
    EXPECT_TRUE(VerifyNow(auth, "prometheus", "right"));
    EXPECT_EQ(auth.FailureDelayMs(address), 0);
}

} // namespace
