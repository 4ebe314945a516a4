// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/pcapng_export.h"

#include "datascope/speed_codes.h"

#include <QSaveFile>
#include <QtEndian>

#include <cstring>

namespace {
// Turns a capture into a pcapng file in memory and then saves it. A section header comes first,
// then the single interface, then one packet block per record, in capture order; readers need the
// interface before the packets that refer to it. Each packet starts with an RTAC serial header
// carrying time and direction, followed by the record's data. Direction and bit rate are added as
// packet options. Saving happens only if the capture could be read whole.
constexpr std::uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceBlock = 1;
constexpr std::uint32_t kEnhancedPacketBlock = 6;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr std::uint16_t kOptEnd = 0;
constexpr std::uint16_t kOptComment = 1;
constexpr std::uint16_t kOptUserAppl = 4;
constexpr std::uint16_t kOptTsResol = 9;
constexpr std::uint16_t kOptEpbFlags = 2;
constexpr std::uint32_t kFlagInbound = 1;
constexpr std::uint32_t kFlagOutbound = 2;
constexpr std::uint8_t kMillisecondResolution = 3;
constexpr std::uint8_t kEventTxData = 0x01;
constexpr std::uint8_t kEventRxData = 0x02;

// Block bodies are written in host order (little-endian here), as the byte
// order magic tells readers.
class CBlock {
public:
    // The second word holds the place of the block's length, which Finish() fills in.
    explicit CBlock(std::uint32_t dwType) { U32(dwType).U32(0); }
    CBlock& U16(std::uint16_t v) { return Raw(&v, 2); }
    CBlock& U32(std::uint32_t v) { return Raw(&v, 4); }
    CBlock& Raw(const void* p, qsizetype n)
    {
        m_baBytes.append(static_cast<const char*>(p), n);
        return *this;
    }
    // Counts from the start of the block, which works for any field because everything before it
    // was already aligned to four bytes.
    CBlock& Pad()
    {
        while (m_baBytes.size() % 4 != 0)
            m_baBytes += '\0';
        return *this;
    }
    // The length written is that of the value without padding: a one-byte value is stored as 2 + 2
    // + 1 + 3 = 8 bytes, with length 1.
    CBlock& Option(std::uint16_t wCode, const void* p, qsizetype n)
    {
        return U16(wCode).U16(std::uint16_t(n)).Raw(p, n).Pad();
    }
    QByteArray Finish()
    {
        // The length covers the whole block, including its own closing copy, hence the 4: an empty
        // body gives 8 + 4 = 12. Call it once, last, since it appends that copy.
        const std::uint32_t dwLength = std::uint32_t(m_baBytes.size() + 4);
        U32(dwLength);
        std::memcpy(m_baBytes.data() + 4, &dwLength, 4);
        return m_baBytes;
    }

private:
    QByteArray m_baBytes;
};

QByteArray SpeedComment(std::uint8_t code)
{
    const int nBitRate = BitRateForSpeedCode(code);
    return nBitRate ? QByteArray("speed ") + QByteArray::number(nBitRate) + " bit/s"
                    : QByteArray("speed code ") + QByteArray::number(code) + " (unknown)";
}

QByteArray PacketBlock(const CaptureRecord& record, std::uint64_t nStampMs)
{
    const bool bTx = record.head.direction != 0;
    std::uint8_t rtac[kRtacHeaderSize] = {};
    // The RTAC header is big-endian whatever the block's order, and splits the time into seconds
    // and microseconds: 1500 ms becomes 1 and 500000.
    qToBigEndian<std::uint32_t>(std::uint32_t(nStampMs / 1000), rtac);
    qToBigEndian<std::uint32_t>(std::uint32_t(nStampMs % 1000) * 1000, rtac + 4);
    rtac[8] = bTx ? kEventTxData : kEventRxData;
    const std::uint32_t nLength = kRtacHeaderSize + record.head.dataLength;
    const std::uint32_t dwFlags = bTx ? kFlagOutbound : kFlagInbound;
    const QByteArray comment = SpeedComment(record.head.speedCode);
    CBlock block(kEnhancedPacketBlock);
    // Interface 0 is the only one written. The 64-bit stamp goes high half first, and the two
    // equal lengths say that nothing was cut from the packet.
    block.U32(0).U32(std::uint32_t(nStampMs >> 32)).U32(std::uint32_t(nStampMs)).U32(nLength).U32(nLength);
    block.Raw(rtac, kRtacHeaderSize).Raw(record.pRecord + kScopeHeadSize, record.head.dataLength).Pad();
    block.Option(kOptEpbFlags, &dwFlags, 4).Option(kOptComment, comment.constData(), comment.size());
    block.U16(kOptEnd).U16(0);
    return block.Finish();
}
} // namespace

QByteArray PcapngFromCapture(const CaptureContents& contents, std::optional<QDateTime> start)
{
    QByteArray out;
    const std::uint64_t nSectionLength = ~std::uint64_t(0); // not given
    const QByteArray application("tavimoor-cap");
    CBlock section(kSectionHeaderBlock);
    section.U32(kByteOrderMagic).U16(1).U16(0).Raw(&nSectionLength, 8);
    section.Option(kOptUserAppl, application.constData(), application.size()).U16(kOptEnd).U16(0);
    out += section.Finish();

    CBlock interface(kInterfaceBlock);
    // The snapshot length leaves room for the header and 65535 data bytes.
    interface.U16(kLinkTypeRtacSerial).U16(0).U32(kRtacHeaderSize + 0xFFFF);
    interface.Option(kOptTsResol, &kMillisecondResolution, 1).U16(kOptEnd).U16(0);
    out += interface.Finish();

    CCaptureRecordCursor cursor(contents);
    CaptureRecord record;
    std::int64_t nStamp = start ? start->toMSecsSinceEpoch() : 0;
    std::uint32_t dwPrevious = 0;
    for (bool bFirst = true; cursor.Next(record); bFirst = false) {
        // Without a start time the device's own times are used as they are; with one, the first
        // record gets the start time and later ones add their distance to it.
        if (!start)
            nStamp = record.head.timeStamp;
        else if (!bFirst)
            nStamp += std::int32_t(record.head.timeStamp - dwPrevious);
        dwPrevious = record.head.timeStamp;
        // Clamped because a negative time would become a huge unsigned stamp.
        out += PacketBlock(record, std::uint64_t(std::max<std::int64_t>(0, nStamp)));
    }
    return out;
}

bool WritePcapngFile(const CaptureContents& contents, const QString& strOut, QString* pError,
                     std::optional<QDateTime> start)
{
    QSaveFile out(strOut);
    const QByteArray bytes = PcapngFromCapture(contents, start);
    // Tested after the conversion, because that is what reads the records, and before the file is
    // opened, so an existing file stays untouched.
    if (contents.IsCutShortSinceRead()) {
        if (pError)
            *pError = QString::fromLatin1(kCutShortWhileReadText);
        return false;
    }
    // QSaveFile replaces the target only at commit(), so a failed or short write leaves the old
    // file in place.
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit())
        return true;
    if (pError)
        *pError = out.errorString();
    return false;
}
