// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/overview_texts.h"

#include "devlink/device_text.h"
#include "platform/core/calendar_text.h"

#include <QDateTime>

// Turns a device's reported record into the strings of its list row, with DeviceRowTexts calling
// the two helpers for start time and model.
QByteArray ModelLabel(std::uint8_t portCount)
{
    switch (portCount) {
    case 1: return "NX-A";
    case 4: return "NX-B";
    case 16: return "NX-C";
    case 32: return "NX-D";
    default: return "unknown";
    }
}

QByteArray StartingTimeText(std::uint32_t dwSeconds)
{
    // Values from 0x80000000 up turn negative in the cast; 0 passes and shows the 1970 epoch in
    // local time.
    if (static_cast<std::int32_t>(dwSeconds) < 0)
        return "unknown";
    return CalendarText(QDateTime::fromSecsSinceEpoch(qint64(dwSeconds)).toLocalTime());
}

std::array<QString, kOverviewColumnCount> DeviceRowTexts(const DeviceInfo& info, int nActivePorts)
{
    // The order must match kOverviewColumns: the view reads selected MACs from index 3,
    // kMacColumn.
    return {
        DisplayText(FieldBytes(info.name, kNameWidth)),
        DisplayText(FieldBytes(info.location, kNameWidth)),
        QString::fromLatin1(IpText(info.ip)),
        QString::fromLatin1(MacText(info)),
        QString::fromLatin1(StartingTimeText(info.startingTime)),
        QString::fromLatin1(ModelLabel(info.portCount)),
        QString::number(nActivePorts),
    };
}
