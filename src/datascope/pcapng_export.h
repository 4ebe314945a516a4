// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A capture as pcapng for Wireshark and tshark: one interface of link type
// LINKTYPE_RTAC_SERIAL with millisecond time stamps, one Enhanced Packet
// Block per record carrying the 12-byte RTAC serial header and the data, the
// direction in epb_flags and the port speed as a packet comment.

#include "datascope/capture_reader.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

inline constexpr int kLinkTypeRtacSerial = 250;
inline constexpr int kRtacHeaderSize = 12;

// Packets are stamped with the device's milliseconds, or, when the
// wall-clock time of the first record is known, with that time plus each
// record's distance from the first (steps of the device clock read as
// signed, so its wrap and small steps back are no jumps of 49 days).
QByteArray PcapngFromCapture(const CaptureContents& contents, std::optional<QDateTime> start = std::nullopt);
// Writes PcapngFromCapture to strOut, replacing it only once the whole file
// is written. False with the reason otherwise, and when the capture's file
// was cut short while it was read (nothing is written then).
bool WritePcapngFile(const CaptureContents& contents, const QString& strOut, QString* pError,
                     std::optional<QDateTime> start = std::nullopt);
