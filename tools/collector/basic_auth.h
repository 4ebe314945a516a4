// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// HTTP basic authentication against bcrypt hashes. bcrypt is slow on
// purpose, so it runs on a worker thread; a verified login is remembered
// (as a keyed digest, never the password) so scrapes do not pay it again,
// and failures from one address are answered later and later.

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <functional>
#include <map>
#include <unordered_map>

// Whether password matches the bcrypt hash (crypt_r, compared in constant time).
bool VerifyBcrypt(const QByteArray& password, const QByteArray& hash);

class CBasicAuth : public QObject {
public:
    explicit CBasicAuth(std::map<QByteArray, QByteArray> users, QObject* parent = nullptr);
    ~CBasicAuth() override;

    bool Enabled() const { return !m_users.empty(); }
    // A login verified before: no bcrypt needed.
    bool IsKnownGood(const QByteArray& user, const QByteArray& password) const;
    // Verifies off the event loop; done(ok) runs later on this object's
    // thread, a failure after the delay its address has earned.
    void Verify(const QByteArray& user, const QByteArray& password, const QByteArray& address,
                std::function<void(bool)> done);
    // Milliseconds a failure from address waits now (for tests and logs).
    int FailureDelayMs(const QByteArray& address) const;

private:
    struct Failures {
        int nCount = 0;
        qint64 lastMs = 0;
    };
    QByteArray Digest(const QByteArray& user, const QByteArray& password) const;
    void Finish(const QByteArray& digest, const QByteArray& address, bool ok, const std::function<void(bool)>& done);

    std::map<QByteArray, QByteArray> m_users;
    QByteArray m_baKey; // random per run: the cache is useless outside this process
    QSet<QByteArray> m_knownGood;
    std::unordered_map<QByteArray, Failures> m_failures;
    int m_nPending = 0;
    QThreadPool m_pool;
};
