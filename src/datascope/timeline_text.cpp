// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/timeline_text.h"

#include "datascope/scope_glyph.h"

#include <algorithm>

namespace {
// Cells nRowStart .. nEnd - 1; those before nFrom are left blank.
void AppendRow(QByteArray& text, const CTimelineModel& model, ScopeDirection direction, int nRowStart, int nFrom,
               int nEnd, bool bHex)
{
    const qsizetype nLineStart = text.size();
    text += direction == ScopeDirection::Tx ? "Tx " : "Rx ";
    for (int i = nRowStart; i < nEnd; ++i) {
        // The separator depends on the cell's place in the row and not on whether a byte stands
        // there, so hex cells after a gap keep their column.
        if (bHex && i > nRowStart)
            text += ' ';
        if (i >= nFrom && model.HasByte(direction, i)) {
            const ScopeGlyph glyph = GlyphOf(model.ByteAt(direction, i), bHex);
            text.append(glyph.szText, glyph.nLength);
        } else {
            text.append(bHex ? 2 : 1, ' ');
        }
    }
    qsizetype nLength = text.size();
    // The search stops at this line's own start, leaving earlier lines alone. The blank after the
    // label can go too: a row without bytes ends as just "Tx" or "Rx".
    while (nLength > nLineStart && text.at(nLength - 1) == ' ')
        --nLength;
    text.truncate(nLength);
    text += '\n';
}
} // namespace

QByteArray TimelineText(const CTimelineModel& model, int nWidth, bool bHex)
{
    // An empty timeline gives a last position of -1, hence no rows and an empty text.
    return TimelineRangeText(model, 0, std::min(model.Count(), model.Capacity()) - 1, nWidth, bHex);
}

QByteArray TimelineRangeText(const CTimelineModel& model, int nFirst, int nLast, int nWidth, bool bHex)
{
    // A width of zero or less becomes 1, since the row start below is computed modulo this value.
    const int nPerPair = std::max(1, nWidth);
    const int nEnd = std::min({model.Count(), model.Capacity(), nLast + 1});
    const int nFrom = std::max(0, nFirst);
    QByteArray text;
    // Row pairs begin where the screen's do, so the columns stay the screen's.
    for (int nRow = nFrom - nFrom % nPerPair; nRow < nEnd; nRow += nPerPair) {
        // With width 10, positions 23 to 35 and enough data, the rows cover 20 to 29, the first
        // three cells blank, and 30 to 35. The sum is taken in 64 bits so that a huge width cannot
        // overflow before it is cut to nEnd.
        const int nRowEnd = int(std::min<std::int64_t>(std::int64_t(nRow) + nPerPair, nEnd));
        AppendRow(text, model, ScopeDirection::Tx, nRow, nFrom, nRowEnd, bHex);
        AppendRow(text, model, ScopeDirection::Rx, nRow, nFrom, nRowEnd, bHex);
    }
    return text;
}

QByteArray TimelineRangeHex(const CTimelineModel& model, int nFirst, int nLast)
{
    const int nEnd = std::min({model.Count(), model.Capacity(), nLast + 1});
    QByteArray text;
    for (ScopeDirection direction : {ScopeDirection::Tx, ScopeDirection::Rx}) {
        QByteArray bytes;
        for (int i = std::max(0, nFirst); i < nEnd; ++i) {
            if (model.HasByte(direction, i))
                bytes += char(model.ByteAt(direction, i));
        }
        if (!bytes.isEmpty())
            text += (direction == ScopeDirection::Tx ? "Tx: " : "Rx: ") + bytes.toHex(' ').toUpper() + '\n';
    }
    return text;
}
