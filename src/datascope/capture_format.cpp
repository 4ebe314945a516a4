// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/capture_format.h"

#include <cstdio>

// Holds the pieces of the capture file format that readers and writers share: recognising the
// header, proposing a file name, and working out and storing the trailer value byte by byte,
// whatever the byte order of the machine.
bool StartsWithCaptureHeader(QByteArrayView bytes)
{
    return bytes.startsWith(QByteArrayView(kCaptureHeader, kCaptureHeaderSize));
}

QString ProposedCaptureName(const QDateTime& local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    char name[32];
    std::snprintf(name, sizeof name, "p%02d%02d%02d%02d%02d.cap", d.year() % 100, d.month(), d.day(), t.hour(),
                  t.minute());
    return QString::fromLatin1(name);
}

std::uint32_t CaptureTrailerValue(std::uint64_t nTxData, std::uint64_t nRxData)
{
    const std::uint64_t nLarger = nTxData > nRxData ? nTxData : nRxData;
    // Totals of 5000000000 and 20 give 4294967295; a plain cast would have kept 705032704.
    return nLarger > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(nLarger);
}

void WriteLE32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

std::uint32_t ReadLE32(const std::uint8_t* p)
{
    // Each byte is widened to unsigned before its shift, since 0x80 << 24 does not fit a signed
    // int.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
