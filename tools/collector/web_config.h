// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The HTTP server's TLS and login settings, read from a web configuration
// file in the format Prometheus exporters share (tls_server_config,
// basic_auth_users with bcrypt hashes).

#include <QByteArray>
#include <QString>
#include <map>

enum class ClientAuth { None, Request, RequireAny, VerifyIfGiven, RequireAndVerify };

struct WebConfig {
    bool bTls = false;
    QByteArray certPem; // the chain, the server's certificate first
    QByteArray keyPem;
    QByteArray clientCaPem; // empty: no client certificates asked for
    ClientAuth clientAuth = ClientAuth::None;
    QByteArray tlsPriorities;               // GnuTLS priority string from min_version/max_version
    std::map<QByteArray, QByteArray> users; // user name -> bcrypt hash; empty: no login
};

// Reads and checks the file, and the certificate, key and CA files it
// names (relative names are taken from the file's folder). False with a
// message naming the file and the fault.
bool LoadWebConfig(const QString& path, WebConfig& out, QString& error);
// Whether text is a bcrypt hash crypt_r understands ($2a$, $2b$ or $2y$).
bool IsBcryptHash(const QByteArray& text);
