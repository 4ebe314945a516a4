// SPDX-License-Identifier: GPL-3.0-or-later
#include "refusal_log.h"

#include <cstdio>

namespace {

// "10.0.0.9:5000" and "[fd00::9]:5000" without their port.
QString AddressOf(const QString& peer)
{
    // The last colon is the one before the port, since an IPv6 address has colons of its own:
    // "[fd00::9]:5000" becomes "[fd00::9]", then loses its brackets.
    const qsizetype colon = peer.lastIndexOf(QLatin1Char(':'));
    QString address = colon > 0 ? peer.left(colon) : peer;
    if (address.startsWith(QLatin1Char('[')) && address.endsWith(QLatin1Char(']')))
        address = address.mid(1, address.size() - 2);
    return address;
}

const char* Why(RefusalReason reason)
{
    switch (reason) {
    case RefusalReason::Full: return "every device slot holds a connected device";
    case RefusalReason::Access: return "not in Accept devices from";
    case RefusalReason::IdentifyTimeout: return "it never identified itself";
    case RefusalReason::None: break;
    }
    return "";
}

} // namespace

// An empty function is replaced by output to stderr, so Note can call m_write without a test.
CRefusalLog::CRefusalLog(Write write) : m_write(std::move(write))
{
    if (!m_write)
        m_write = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
}

void CRefusalLog::Note(const DeviceEvent& event, qint64 nowMs)
{
    if (event.kind != DeviceEventKind::Refused || event.refusal == RefusalReason::None)
        return;
    // Counted before any of the limits below, so they hold back only the log line. The count for a
    // reason sits at its value minus 1.
    m_counts[std::size_t(int(event.refusal) - 1)] += 1;
    const QString address = AddressOf(event.peer);
    const auto known = m_lastLogged.constFind(address);
    // Suppressed refusals do not renew the time, so a device that keeps retrying is still logged
    // once per quiet period.
    if (known != m_lastLogged.cend() && nowMs - known.value() < kQuietMs)
        return;
    // A full table is purged before a new address is given up; if nothing was old enough to go,
    // the refusal stays counted but unlogged, which bounds the memory used.
    if (known == m_lastLogged.cend() && m_lastLogged.size() >= kRememberedAddresses) {
        ForgetQuietAddresses(nowMs);
        if (m_lastLogged.size() >= kRememberedAddresses)
            return;
    }
    m_lastLogged.insert(address, nowMs);
    m_write(QStringLiteral("tavimoor-collector: refused the device connection from %1 (%2: %3); "
                           "more from %4 are counted but not logged for a minute")
                .arg(event.peer.isEmpty() ? QStringLiteral("?") : event.peer,
                     QLatin1String(RefusalReasonName(event.refusal)), QLatin1String(Why(event.refusal)),
                     address.isEmpty() ? QStringLiteral("?") : address));
}

// Drops just the entries that Note would no longer hold back, so forgetting one never brings a
// line early.
void CRefusalLog::ForgetQuietAddresses(qint64 nowMs)
{
    for (auto it = m_lastLogged.begin(); it != m_lastLogged.end();) {
        if (nowMs - it.value() >= kQuietMs)
            it = m_lastLogged.erase(it);
        else
            ++it;
    }
}
