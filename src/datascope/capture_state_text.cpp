// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/capture_state_text.h"

// Clamps negative time to zero and pads minutes and seconds but not hours, so 3725 seconds reads
// 1:02:05 and hours may exceed 24.
QString CaptureStateText(std::uint64_t nBytes, std::int64_t nRecords, std::int64_t nSeconds)
{
    const std::int64_t s = std::max<std::int64_t>(0, nSeconds);
    return QStringLiteral("\u25CF REC  %1 bytes  %2 records  %3:%4:%5")
        .arg(nBytes)
        .arg(nRecords)
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}
