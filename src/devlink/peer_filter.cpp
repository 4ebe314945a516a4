// SPDX-License-Identifier: GPL-3.0-or-later
#include "peer_filter.h"

#include <QRegularExpression>

namespace {

constexpr int kMappedPrefix = 96; // ::ffff:0:0/96 holds the IPv4-mapped addresses

// The IPv4 form of an IPv4-mapped network (::ffff:10.0.0.0/104 is
// 10.0.0.0/8), so it matches peers however their socket reports them.
std::pair<QHostAddress, int> Normalised(const std::pair<QHostAddress, int>& network)
{
    bool bMapped = false;
    const quint32 v4 = network.first.toIPv4Address(&bMapped);
    if (!bMapped || network.first.protocol() != QAbstractSocket::IPv6Protocol || network.second < kMappedPrefix)
        return network;
    return {QHostAddress(v4), network.second - kMappedPrefix};
}

QHostAddress MappedForm(quint32 v4)
{
    Q_IPV6ADDR bytes{};
    bytes[10] = 0xFF;
    bytes[11] = 0xFF;
    for (int k = 0; k < 4; ++k)
        bytes[12 + k] = quint8(v4 >> (24 - 8 * k));
    return QHostAddress(bytes);
}

} // namespace

std::optional<CPeerFilter> CPeerFilter::Parse(const QString& text, QString* pBadEntry)
{
    const auto refuse = [pBadEntry](const QString& entry) {
        if (pBadEntry)
            *pBadEntry = entry;
        return std::nullopt;
    };
    // "10.0.0.0 /8" is a mistyped network, not an address and a stray "/8".
    static const QRegularExpression splitNetwork(QStringLiteral("[^,;\\s]*(?:\\s+/\\s*|/\\s+)[^,;\\s]*"));
    const QRegularExpressionMatch split = splitNetwork.match(text);
    if (split.hasMatch())
        return refuse(split.captured(0));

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
        if (network.first.isNull() || network.second < 0 || !network.first.scopeId().isEmpty())
            return refuse(entry);
        filter.m_networks.append(Normalised(network));
    }
    return filter;
}

bool CPeerFilter::Accepts(const QHostAddress& peer) const
{
    if (m_networks.isEmpty())
        return true;
    // An IPv4 peer is tried in both forms: 10.0.0.0/8 and ::ffff:0:0/96
    // (or ::/0) each take it.
    bool bV4 = false;
    const quint32 v4 = peer.toIPv4Address(&bV4);
    const QHostAddress host = bV4 ? QHostAddress(v4) : peer;
    const QHostAddress mapped = bV4 ? MappedForm(v4) : peer;
    for (const auto& network : m_networks) {
        if (host.isInSubnet(network.first, network.second) || mapped.isInSubnet(network.first, network.second))
            return true;
    }
    return false;
}
