// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope_leases.h"

// Keeps leases as a map from port to holders and their end times; Release and Expire erase a port
// with its last holder, because IsLeased tests only whether the port has an entry.
size_t qHash(const ScopeKey& key, size_t seed)
{
    return qHashMulti(seed, key.macText, key.nPort);
}

void CScopeLeases::Renew(const ScopeKey& key, const QString& holder, qint64 expiresAtMs)
{
    m_leases[key][holder] = expiresAtMs;
}

void CScopeLeases::Release(const ScopeKey& key, const QString& holder)
{
    const auto it = m_leases.find(key);
    if (it == m_leases.end())
        return;
    it->remove(holder);
    if (it->isEmpty())
        m_leases.erase(it);
}

void CScopeLeases::Expire(qint64 nowMs)
{
    for (auto it = m_leases.begin(); it != m_leases.end();) {
        // A lease ending exactly at nowMs is over: one that runs until 5000 is dropped by
        // Expire(5000).
        it->removeIf([nowMs](const QHash<QString, qint64>::iterator& lease) { return lease.value() <= nowMs; });
        it = it->isEmpty() ? m_leases.erase(it) : std::next(it);
    }
}

std::vector<ScopeKey> CScopeLeases::LeasedPorts() const
{
    std::vector<ScopeKey> keys;
    keys.reserve(std::size_t(m_leases.size()));
    for (auto it = m_leases.cbegin(); it != m_leases.cend(); ++it)
        keys.push_back(it.key());
    return keys;
}
