// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A throwaway certificate authority for TLS tests, made with openssl: a
// server certificate for 127.0.0.1 and a client certificate signed by it,
// and a second authority with a client certificate of its own.

#include <QString>

struct TestCertificates {
    QString strCa, strOtherCa;
    QString strServerCert, strServerKey;
    QString strClientCert, strClientKey;
    QString strStrangerCert, strStrangerKey; // signed by the other authority
};

// Writes the files into dir; false (with openssl's output in error) when
// openssl fails.
bool MakeTestCertificates(const QString& dir, TestCertificates& out, QString& error);
// A bcrypt hash of password at the lowest cost, for web configs of tests.
QByteArray TestBcryptHash(const QByteArray& password, const char* szPrefix = "$2y$");
