// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The demon log file, piece by piece: the header, the configuration block
// (system part, one line per port, closing part) and the event lines. Lines
// end with CR LF; fields are separated by tabs; texts are the device's bytes.

#include "devlink/wire.h"
#include "port/port_column_texts.h"

#include <QByteArray>
#include <QDateTime>

// The title with the calendar text of the start; that text brings its own LF.
QByteArray DemonLogHeader(const QDateTime& start);
QByteArray LogSystemPart(const DeviceInfo& info);
// The device Name a log's system part holds, read back from the start of a
// log file; empty when the part is not (yet) in it.
QByteArray DeviceNameOfLog(QByteArrayView head);
// nIndex counts from 0; nImage is the settings row's status image.
QByteArray LogPortLine(int nIndex, int nImage, const SettingsRowTexts& row);
QByteArray LogConfigClosing();
// One demon status change; nRow is the port number - 1, protocol the
// port's Protocol text as the settings list shows it.
QByteArray LogEventLine(const QDateTime& now, int nRow, const QByteArray& protocol, int nStatus);

// The status word of a row image: "Disable", "Enable", "Using", "Unknown".
QByteArray LogStatusWord(int nImage);
// The event word of a demon status, with its line end.
QByteArray LogEventWord(int nStatus);
