// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device connections the collector turned away: counted by reason for
// the metrics, and logged at most once a minute per address, so a host that
// keeps retrying (or floods) does not fill the journal.

#include "devlink/device_events.h"

#include <QHash>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

inline constexpr int kRefusalReasonCount = 3; // full, access, identify_timeout

class CRefusalLog {
public:
    using Write = std::function<void(const QString& line)>;
    // By default the lines go to standard error.
    explicit CRefusalLog(Write write = {});

    // Takes Refused events; others are ignored.
    void Note(const DeviceEvent& event, qint64 nowMs);
    // Indexed by reason: Full, Access, IdentifyTimeout.
    const std::array<std::uint64_t, kRefusalReasonCount>& Counts() const { return m_counts; }

    static constexpr qint64 kQuietMs = 60000;
    // Addresses remembered at once; beyond them a refusal is counted only.
    static constexpr int kRememberedAddresses = 4096;

private:
    void ForgetQuietAddresses(qint64 nowMs);

    Write m_write;
    std::array<std::uint64_t, kRefusalReasonCount> m_counts{};
    QHash<QString, qint64> m_lastLogged; // address -> when it was last logged
};
