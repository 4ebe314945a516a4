// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A capture's records as lines of tab-separated text: time stamp (ms),
// direction (Tx/Rx), speed (bit/s, or "code N" for an unknown code), data
// length, then the data in hex and the data as text (bytes 0x20..0x7E as
// themselves, others as "."), either of the two left out on request.

#include "datascope/capture_reader.h"

#include <QByteArray>

QByteArray SpeedText(std::uint8_t code);
QByteArray CaptureDumpLine(const CaptureRecord& record, bool bHex = true, bool bText = true);
