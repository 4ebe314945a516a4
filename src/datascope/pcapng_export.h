// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A capture as pcapng for Wireshark and tshark: one interface of link type
// LINKTYPE_RTAC_SERIAL with millisecond time stamps, one Enhanced Packet
// Block per record carrying the 12-byte RTAC serial header and the data, the
// direction in epb_flags and the port speed as a packet comment.

#include "datascope/capture_reader.h"

#include <QByteArray>
#include <QString>

inline constexpr int kLinkTypeRtacSerial = 250;
inline constexpr int kRtacHeaderSize = 12;

QByteArray PcapngFromCapture(const CaptureContents& contents);
// Writes PcapngFromCapture to strOut, replacing it only once the whole file
// is written. False with the reason otherwise.
bool WritePcapngFile(const CaptureContents& contents, const QString& strOut, QString* pError);
