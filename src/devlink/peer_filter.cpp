// SPDX-License-Identifier: GPL-3.0-or-later
#include "peer_filter.h"

#include <QRegularExpression>

std::optional<CPeerFilter> CPeerFilter::Parse(const QString& text, QString* pBadEntry)
{
    CPeerFilter filter;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    for (const QString& entry : text.split(separators, Qt::SkipEmptyParts)) {
        std::pair<QHostAddress, int> network;
        if (entry.contains(QLatin1Char('/'))) {
            network = QHostAddress::parseSubnet(entry);
        } else {
            const QHostAddress address(entry);
            const bool bV4 = address.protocol() == QAbstractSocket::IPv4Protocol;
            network = {address, bV4 ? 32 : 128};
        }
        // A scope (fe80::1%eth0) names an interface of this host, not a peer.
        if (network.first.isNull() || network.second < 0 || !network.first.scopeId().isEmpty()) {
            if (pBadEntry)
                *pBadEntry = entry;
            return std::nullopt;
        }
        filter.m_networks.append(network);
    }
    return filter;
}

bool CPeerFilter::Accepts(const QHostAddress& peer) const
{
    if (m_networks.isEmpty())
        return true;
    bool bMapped = false;
    const quint32 v4 = peer.toIPv4Address(&bMapped);
    const QHostAddress host = bMapped ? QHostAddress(v4) : peer;
    for (const auto& network : m_networks) {
        if (host.isInSubnet(network.first, network.second))
            return true;
    }
    return false;
}
