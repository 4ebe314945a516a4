// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_certificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <crypt.h>

#include <cstring>
#include <memory>

namespace {

// Runs the openssl command line tool to make keys and certificates in a directory, and libcrypt to
// make bcrypt hashes. MakeTestCertificates creates two authorities and then the certificates they
// sign, each step relying on files the earlier ones left in that directory. The first step that
// fails ends the chain. The file names are relative, so the tool is run with that directory as its
// working directory.
bool RunOpenssl(const QString& dir, const QStringList& args, QString& error)
{
    QProcess openssl;
    openssl.setWorkingDirectory(dir);
    // openssl reports its faults on stderr; merging the channels lets readAll pick them up for the
    // error text.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), args);
    // The wait is also false when the program could not be started, and errorString then tells
    // why. The exit status is checked apart from the code, as a crashed process has no meaningful
    // code.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        error = QStringLiteral("openssl %1: %2 %3")
                    .arg(args.join(QLatin1Char(' ')), openssl.errorString(), QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}

// Makes a self-signed certificate name.pem and its key name.key. -nodes leaves the key
// unencrypted, so no step stops to ask for a passphrase.
bool MakeCa(const QString& dir, const QString& name, QString& error)
{
    return RunOpenssl(dir,
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                       QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name},
                      error);
}

// Works in two steps: a new key with a signing request, then the certificate signed by ca, whose
// .pem and .key must already be in dir. The extensions are given at the signing step because x509
// -req does not take them from the request by default.
bool MakeSigned(const QString& dir, const QString& name, const QString& ca, const QByteArray& extensions,
                QString& error)
{
    QFile ext(QDir(dir).filePath(name + QStringLiteral(".ext")));
    if (!ext.open(QIODevice::WriteOnly) || ext.write(extensions) != extensions.size())
        return false;
    // Closing writes out the buffered text before openssl reads the file.
    ext.close();
    return RunOpenssl(dir,
                      {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                       QStringLiteral("-out"), name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=") + name},
                      error)
           && RunOpenssl(dir,
                         {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                          name + QStringLiteral(".csr"), QStringLiteral("-CA"), ca + QStringLiteral(".pem"),
                          QStringLiteral("-CAkey"), ca + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
                          QStringLiteral("-out"), name + QStringLiteral(".pem"), QStringLiteral("-days"),
                          QStringLiteral("2"), QStringLiteral("-extfile"), name + QStringLiteral(".ext")},
                         error);
}

} // namespace

bool MakeTestCertificates(const QString& dir, TestCertificates& out, QString& error)
{
    if (!MakeCa(dir, QStringLiteral("ca"), error) || !MakeCa(dir, QStringLiteral("other-ca"), error)
        || !MakeSigned(dir, QStringLiteral("server"), QStringLiteral("ca"),
                       "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n", error)
        || !MakeSigned(dir, QStringLiteral("client"), QStringLiteral("ca"), "extendedKeyUsage=clientAuth\n", error)
        || !MakeSigned(dir, QStringLiteral("stranger"), QStringLiteral("other-ca"), "extendedKeyUsage=clientAuth\n",
                       error))
        return false;
    // Reached only when all steps worked, so a failed call leaves out untouched.
    const QDir folder(dir);
    out.strCa = folder.filePath(QStringLiteral("ca.pem"));
    out.strOtherCa = folder.filePath(QStringLiteral("other-ca.pem"));
    out.strServerCert = folder.filePath(QStringLiteral("server.pem"));
    out.strServerKey = folder.filePath(QStringLiteral("server.key"));
    out.strClientCert = folder.filePath(QStringLiteral("client.pem"));
    out.strClientKey = folder.filePath(QStringLiteral("client.key"));
    out.strStrangerCert = folder.filePath(QStringLiteral("stranger.pem"));
    out.strStrangerKey = folder.filePath(QStringLiteral("stranger.key"));
    return true;
}

QByteArray TestBcryptHash(const QByteArray& password, const char* szPrefix)
{
    // crypt_data is tens of kilobytes in libxcrypt, so it is kept off the stack. crypt_r wants it
    // zeroed before its first use.
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    // With no random bytes passed in, libxcrypt draws the salt from the system, so two hashes of
    // one password differ.
    if (!crypt_gensalt_rn(szPrefix, 4, nullptr, 0, data->setting, sizeof data->setting))
        return {};
    const char* hash = crypt_r(password.constData(), data->setting, data.get());
    // A failure may come back as a string that starts with '*' instead of null; both give an empty
    // result. The hash lies inside data, so it is copied before data is freed.
    return hash && hash[0] != '*' ? QByteArray(hash) : QByteArray();
}
