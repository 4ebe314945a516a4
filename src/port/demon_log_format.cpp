// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/demon_log_format.h"

#include "devlink/device_text.h"
#include "platform/core/calendar_text.h"

#include <cstdio>

// Builds the log as separate byte strings for a caller to join in order: header, system part, port
// lines, closing part, then an event line for each status change. Nothing is kept between calls,
// so that order is the caller's to keep. DeviceNameOfLog goes the other way and finds the name by
// the exact bytes LogSystemPart writes before it, so the two texts must change together.
QByteArray DemonLogHeader(const QDateTime& start)
{
    return "Varnothell Sendaric Demon Log File - " + CalendarText(start) + "\n\r\n\r\n\r\n";
}

QByteArray LogSystemPart(const DeviceInfo& info)
{
    return "=========  System Configuration  ==========\r\n"
           "Name\t\t: "
           + FieldBytes(info.name, kNameWidth)
           + "\r\n"
             "Group\t\t: "
           + FieldBytes(info.group, kNameWidth)
           + "\r\n"
             "Location\t: "
           + FieldBytes(info.location, kNameWidth)
           + "\r\n"
             "IP Address\t: "
           + IpText(info.ip)
           + "\r\n"
             "MAC Address\t: "
           + MacTextUpper(info)
           + "\r\n"
             "===========================================\r\n"
             "\r\n"
             "\r\n"
             "==========================  Port Configuration  ==========================\r\n"
             "No\tStatus\tType\tProtocol\tSpeed\t\tRemote Server\r\n"
             "--------------------------------------------------------------------------\r\n";
}

QByteArray LogPortLine(int nIndex, int nImage, const SettingsRowTexts& row)
{
    char number[16];
    // The index is printed as given, so 0 becomes "00", while LogEventLine adds 1 to its row.
    std::snprintf(number, sizeof number, "%02d", nIndex);
    // The four line settings share one tab field, such as "9600/None/8bit/1bit".
    return number + QByteArray("\t") + LogStatusWord(nImage) + '\t' + row.type + '\t' + row.protocol + '\t' + row.speed
           + '/' + row.parity + '/' + row.data + '/' + row.stop + '\t' + row.remoteServer + "\r\n";
}

QByteArray DeviceNameOfLog(QByteArrayView head)
{
    constexpr QByteArrayView kNameLine = "=========  System Configuration  ==========\r\nName\t\t: ";
    // The block is searched for because the header text stands before it.
    const qsizetype nAt = head.indexOf(kNameLine);
    if (nAt < 0)
        return {};
    const QByteArrayView rest = head.sliced(nAt + kNameLine.size());
    // A head that ends inside the name has no CR LF after it, so the result is empty rather than
    // half a name.
    const qsizetype nEnd = rest.indexOf("\r\n");
    // A name longer than the field cannot be one the device sent.
    if (nEnd < 0 || nEnd > kNameWidth)
        return {};
    return rest.first(nEnd).toByteArray();
}

QByteArray LogConfigClosing()
{
    return "==========================================================================\r\n"
           "\r\n"
           "\r\n"
           "-------------------------------------------------------------\r\n"
           "Date\t\tTime\t\tPort\tDemon\tStatus\r\n"
           "-------------------------------------------------------------\r\n";
}

QByteArray LogEventLine(const QDateTime& now, int nRow, const QByteArray& protocol, int nStatus)
{
    char port[16];
    std::snprintf(port, sizeof port, "\t%02d\t", nRow + 1);
    // LogEventWord brings the CR LF, so none is added here. Row 0 gives "01" between its tabs.
    return DateText(now) + '\t' + TimeText(now) + port + protocol + '\t' + LogEventWord(nStatus);
}

QByteArray LogStatusWord(int nImage)
{
    switch (nImage) {
    case 0: return "Disable";
    case 1: return "Enable";
    case 2: return "Using";
    // Takes image 3, which the port model uses for a status above 2, and the -1 it returns for a
    // row it does not have.
    default: return "Unknown";
    }
}

QByteArray LogEventWord(int nStatus)
{
    switch (nStatus) {
    case 0: return "Port Disabled\r\n";
    case 1: return "Terminated\r\n";
    case 2: return "Started\r\n";
    default: return "Unknown Event\r\n";
    }
}
