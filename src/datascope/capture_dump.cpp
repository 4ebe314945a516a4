// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/capture_dump.h"

#include "datascope/scope_glyph.h"
#include "datascope/speed_codes.h"

// Formats a record as one line of text: the fields come from its decoded head, the columns after
// them from its raw bytes, and a speed code whose looked-up bit rate is 0 is written by its
// number.
QByteArray SpeedText(std::uint8_t code)
{
    const int nBitRate = BitRateForSpeedCode(code);
    return nBitRate ? QByteArray::number(nBitRate) : "code " + QByteArray::number(code);
}

QByteArray CaptureDumpLine(const CaptureRecord& record, bool bHex, bool bText)
{
    // The raw record begins with its head, so the data starts kScopeHeadSize bytes in; all
    // dataLength bytes after it must be readable.
    const std::uint8_t* pData = record.pRecord + kScopeHeadSize;
    const int n = record.head.dataLength;
    QByteArray line = QByteArray::number(record.head.timeStamp) + (record.head.direction ? "\tTx\t" : "\tRx\t")
                      + SpeedText(record.head.speedCode) + '\t' + QByteArray::number(n);
    if (bHex)
        line += '\t' + QByteArray(reinterpret_cast<const char*>(pData), n).toHex(' ').toUpper();
    if (bText) {
        line += '\t';
        for (int i = 0; i < n; ++i)
            line += TextGlyph(pData[i]);
    }
    return line + '\n';
}
