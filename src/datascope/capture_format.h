// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ".cap" capture file: the 33-byte header, the ScopeRecords exactly as
// received (8-byte big-endian head + data), then a 4-byte little-endian
// trailer holding the larger of the Tx and Rx data totals.

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <cstdint>

inline constexpr char kCaptureHeader[] = "Varnothell Sendaric Captured File";
inline constexpr int kCaptureHeaderSize = 33;
static_assert(sizeof(kCaptureHeader) - 1 == kCaptureHeaderSize);
inline constexpr int kCaptureTrailerSize = 4;
inline constexpr char kCaptureTempPrefix[] = "PortDataScop";
inline constexpr char kCaptureFileFilter[] = "Captured DataScope files(*.cap)|*.cap|All Files(*.*)|*.*|";
inline constexpr char kCaptureExtension[] = "cap";
inline constexpr char kNotACaptureText[] = "Selected file form is not for this application!";

bool StartsWithCaptureHeader(QByteArrayView bytes);
// "p" + YYMMDDhhmm + ".cap" from a local date and time: p0401030905.cap.
QString ProposedCaptureName(const QDateTime& local);
void WriteLE32(std::uint8_t* p, std::uint32_t v);
// The trailer for the two data totals: the larger, held at 2^32 - 1 when it
// does not fit, so a long capture never restarts its count from 0.
std::uint32_t CaptureTrailerValue(std::uint64_t nTxData, std::uint64_t nRxData);
std::uint32_t ReadLE32(const std::uint8_t* p);
