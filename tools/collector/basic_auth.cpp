// SPDX-License-Identifier: GPL-3.0-or-later
#include "basic_auth.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTimer>
#include <crypt.h>

#include <cstring>
#include <memory>

namespace {

constexpr int kMaxKnownGood = 256;
constexpr int kMaxAddresses = 4096;
constexpr int kMaxPending = 32; // verifications queued; more fail at once
constexpr qint64 kFailureMemoryMs = 60000;
constexpr int kFirstDelayMs = 250;
constexpr int kMaxDelayMs = 5000;
// A hash to spend the same time on for unknown users, so timing does not
// tell which names exist ("x" at cost 10).
constexpr char kDummyHash[] = "$2b$10$abcdefghijklmnopqrstuu4T826PRnz0Hu6YlprUuxkZxOOj5Fw5S";

qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

bool VerifyBcrypt(const QByteArray& password, const QByteArray& hash)
{
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const QByteArray setting = hash; // crypt_r wants a terminated string
    const char* result = crypt_r(password.constData(), setting.constData(), data.get());
    // crypt_r reports failure with null or a string starting with '*'. The length check also keeps
    // the loop below inside result.
    if (!result || result[0] == '*' || std::strlen(result) != std::size_t(hash.size()))
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < hash.size(); ++i)
        diff |= static_cast<unsigned char>(result[i] ^ hash[i]);
    // crypt_r reads the password only up to its first zero byte, so one that contains a zero byte
    // is refused instead of matching on its first part.
    return diff == 0 && !password.contains('\0');
}

CBasicAuth::CBasicAuth(std::map<QByteArray, QByteArray> users, QObject* parent)
    : QObject(parent), m_users(std::move(users))
{
    m_baKey.resize(32);
    // Eight 32-bit values fill exactly the 32 bytes of the key.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(m_baKey.data()), 8);
    m_pool.setMaxThreadCount(2);
}

CBasicAuth::~CBasicAuth()
{
    // Verifications not yet started are dropped; running ones are waited for because they use this
    // object.
    m_pool.clear();
    m_pool.waitForDone();
}

QByteArray CBasicAuth::Digest(const QByteArray& user, const QByteArray& password) const
{
    // The zero byte keeps the pairs "ab", "c" and "a", "bc" from giving the same digest.
    return QMessageAuthenticationCode::hash(user + '\0' + password, m_baKey, QCryptographicHash::Sha256);
}

bool CBasicAuth::IsKnownGood(const QByteArray& user, const QByteArray& password) const
{
    return m_knownGood.contains(Digest(user, password));
}

int CBasicAuth::FailureDelayMs(const QByteArray& address) const
{
    const auto it = m_failures.find(address);
    if (it == m_failures.end() || NowMs() - it->second.lastMs > kFailureMemoryMs || it->second.nCount == 0)
        return 0;
    // The wait doubles with each failure: 250, 500, 1000, 2000, 4000 ms, then 5000 from the sixth
    // on. Capping the shift at 5 keeps the product small however high the count climbs.
    const int nShift = std::min(it->second.nCount - 1, 5);
    return std::min(kFirstDelayMs << nShift, kMaxDelayMs);
}

void CBasicAuth::Verify(const QByteArray& user, const QByteArray& password, const QByteArray& address,
                        std::function<void(bool)> done)
{
    const QByteArray digest = Digest(user, password);
    // With the queue full no bcrypt runs; the attempt still counts as a failure of its address.
    if (m_nPending >= kMaxPending) {
        Finish(digest, address, false, done);
        return;
    }
    const auto it = m_users.find(user);
    const QByteArray hash = it != m_users.end() ? it->second : QByteArray(kDummyHash);
    const bool bKnownUser = it != m_users.end();
    ++m_nPending;
    // The destructor waits for the pool, so this outlives the task.
    m_pool.start([this, password, hash, bKnownUser, digest, address, done = std::move(done)] {
        // VerifyBcrypt has to stand first: the other way round, && would skip the slow hash for
        // unknown users.
        const bool ok = VerifyBcrypt(password, hash) && bKnownUser;
        // Runs on this object's thread; dropped if it is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, digest, address, ok, done] {
                // The count goes down on this object's thread, not in the worker, so it needs no
                // lock as long as Verify is called on that thread too.
                --m_nPending;
                Finish(digest, address, ok, done);
            },
            Qt::QueuedConnection);
    });
}

void CBasicAuth::Finish(const QByteArray& digest, const QByteArray& address, bool ok,
                        const std::function<void(bool)>& done)
{
    if (ok) {
        if (m_knownGood.size() >= kMaxKnownGood)
            m_knownGood.clear();
        m_knownGood.insert(digest);
        m_failures.erase(address);
        done(true);
        return;
    }
    const qint64 now = NowMs();
    // Expired addresses go first; if all are recent, everything is forgotten to keep the map
    // bounded.
    if (m_failures.size() >= std::size_t(kMaxAddresses)) {
        std::erase_if(m_failures, [now](const auto& item) { return now - item.second.lastMs > kFailureMemoryMs; });
        if (m_failures.size() >= std::size_t(kMaxAddresses))
            m_failures.clear();
    }
    Failures& failures = m_failures[address];
    // A new entry has lastMs 0 and so starts from a count of zero, like one whose last failure is
    // over a minute old.
    if (now - failures.lastMs > kFailureMemoryMs)
        failures.nCount = 0;
    ++failures.nCount;
    failures.lastMs = now;
    // The count and time are already updated here, so this failure is part of its own delay.
    QTimer::singleShot(FailureDelayMs(address), this, [done] { done(false); });
}
