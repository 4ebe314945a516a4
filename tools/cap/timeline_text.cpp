/*
 * Prints a timeline as alternating Tx and Rx lines covering the same positions. TimelineText cuts
 * the range into row pairs and AppendRow adds one line at a time to the shared text; an empty
 * timeline gives empty text.
 */
#include "timeline_text.h"

#include "datascope/scope_glyph.h"

#include <algorithm>

namespace {
void AppendRow(QByteArray& text, const CTimelineModel& model, ScopeDirection direction, int nFirst, int nEnd,
               bool bHex)
{
    const qsizetype nLineStart = text.size();
    text += direction == ScopeDirection::Tx ? "Tx " : "Rx ";
    for (int i = nFirst; i < nEnd; ++i) {
        if (bHex && i > nFirst)
            text += ' ';
        if (model.HasByte(direction, i)) {
            const ScopeGlyph glyph = GlyphOf(model.ByteAt(direction, i), bHex);
            text.append(glyph.szText, glyph.nLength);
        } else {
            text.append(bHex ? 2 : 1, ' ');
        }
    }
    qsizetype nLength = text.size();
    // The letter of the line's label stops the trimming at the latest, so a row without bytes
    // still prints as "Tx" or "Rx".
    while (nLength > nLineStart && text.at(nLength - 1) == ' ')
        --nLength;
    text.truncate(nLength);
    text += '\n';
}
} // namespace

QByteArray TimelineText(const CTimelineModel& model, int nWidth, bool bHex)
{
    const int nPerPair = std::max(1, nWidth);
    const int nCount = std::min(model.Count(), model.Capacity());
    QByteArray text;
    // Stepping by what is left keeps nFirst from overflowing at a huge nWidth.
    for (int nFirst = 0; nFirst < nCount; nFirst += std::min(nPerPair, nCount - nFirst)) {
        const int nEnd = nFirst + std::min(nPerPair, nCount - nFirst);
        AppendRow(text, model, ScopeDirection::Tx, nFirst, nEnd, bHex);
        AppendRow(text, model, ScopeDirection::Rx, nFirst, nEnd, bHex);
    }
    return text;
}
