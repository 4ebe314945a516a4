// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DataScope leases consoles hold on ports: each holder's lease runs out
// at its own time; a port is leased while at least one lease lives. Plain
// bookkeeping with the time handed in, so expiry is tested without waiting.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

struct ScopeKey {
    QByteArray macText;
    int nPort = 0;
    bool operator==(const ScopeKey& other) const { return nPort == other.nPort && macText == other.macText; }
};
size_t qHash(const ScopeKey& key, size_t seed = 0);

class CScopeLeases {
public:
    // A lease taken or renewed until expiresAtMs.
    void Renew(const ScopeKey& key, const QString& holder, qint64 expiresAtMs);
    void Release(const ScopeKey& key, const QString& holder);
    // Drops the leases that ran out by nowMs.
    void Expire(qint64 nowMs);
    bool IsLeased(const ScopeKey& key) const { return m_leases.contains(key); }
    std::vector<ScopeKey> LeasedPorts() const;

private:
    QHash<ScopeKey, QHash<QString, qint64>> m_leases;
};
