// SPDX-License-Identifier: GPL-3.0-or-later
// A parsed capture through the capture tool's two writers: the timeline as
// text and the pcapng export. The text must hold one Tx and one Rx line per
// row pair with a cell per position; the pcapng must be a chain of whole
// blocks, one packet per record.
//
// Input: byte 0, low seven bits = the row width - 1, bit 7 = hex cells; the
// rest is the capture file.

#include "datascope/capture_reader.h"
#include "datascope/pcapng_export.h"
#include "datascope/timeline_text.h"

#include <cstdlib>
#include <cstring>

namespace {
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

std::uint32_t ReadLE32(const char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void CheckText(const QByteArray& text, const CTimelineModel& model, int nWidth, bool bHex)
{
    const QList<QByteArray> lines = text.split('\n');
    Require(text.isEmpty() || text.endsWith('\n'));
    const qsizetype nLines = text.isEmpty() ? 0 : lines.size() - 1;
    const qsizetype nPairs = (model.Count() + nWidth - 1) / nWidth;
    Require(nLines == 2 * nPairs);
    const qsizetype nCellWidth = bHex ? 3 : 1;
    for (qsizetype i = 0; i < nLines; ++i) {
        // Trailing blanks are cut, so a line without bytes is just its name.
        Require(lines[i].startsWith(i % 2 == 0 ? "Tx" : "Rx") && (lines[i].size() == 2 || lines[i][2] == ' '));
        // A text cell is one character of at most four UTF-8 bytes.
        Require(lines[i].size() <= 3 + qsizetype(nWidth) * nCellWidth * (bHex ? 1 : 4));
    }
}

void CheckPcapng(const QByteArray& pcapng, std::int64_t nRecords)
{
    qsizetype nOffset = 0;
    std::int64_t nPackets = 0;
    int nBlocks = 0;
    while (nOffset < pcapng.size()) {
        Require(pcapng.size() - nOffset >= 12);
        const std::uint32_t dwType = ReadLE32(pcapng.constData() + nOffset);
        const std::uint32_t dwLength = ReadLE32(pcapng.constData() + nOffset + 4);
        Require(dwLength >= 12 && dwLength % 4 == 0 && dwLength <= std::uint64_t(pcapng.size() - nOffset));
        Require(ReadLE32(pcapng.constData() + nOffset + dwLength - 4) == dwLength);
        Require(nBlocks != 0 || dwType == 0x0A0D0D0A);
        Require(nBlocks != 1 || dwType == 1);
        if (dwType == 6) {
            const std::uint32_t dwCaptured = ReadLE32(pcapng.constData() + nOffset + 20);
            Require(28 + dwCaptured <= dwLength);
            ++nPackets;
        }
        ++nBlocks;
        nOffset += dwLength;
    }
    Require(nPackets == nRecords);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int nWidth = (data[0] & 0x7F) + 1;
    const bool bHex = (data[0] & 0x80) != 0;
    CaptureContents contents;
    if (!ParseCapture(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)), contents, nullptr))
        return 0;
    // The tool writes nothing for a damaged file; the records before the
    // damage are still what the window would replay, so they run too.
    CTimelineModel model;
    Require(ReplayCapture(contents, model, nullptr));
    CheckText(TimelineText(model, nWidth, bHex), model, nWidth, bHex);
    CheckPcapng(PcapngFromCapture(contents), contents.nRecords);
    return 0;
}
