// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which hosts may connect as devices: a list of addresses and networks,
// IPv4 and IPv6 ("192.168.10.0/24, 10.1.2.3, fd00::/8"); an empty list
// accepts every host.

#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class CPeerFilter {
public:
    // Entries are separated by commas, semicolons or blanks. Nothing when an
    // entry is neither an address nor a network (a blank beside the slash of
    // a network included); pBadEntry then names it. IPv4-mapped entries
    // stand for their IPv4 addresses.
    static std::optional<CPeerFilter> Parse(const QString& text, QString* pBadEntry = nullptr);

    bool AcceptsAny() const { return m_networks.isEmpty(); }
    // An IPv4 peer seen as an IPv4-mapped IPv6 address counts as IPv4.
    bool Accepts(const QHostAddress& peer) const;

private:
    QList<std::pair<QHostAddress, int>> m_networks;
};
