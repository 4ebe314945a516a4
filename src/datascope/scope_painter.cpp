// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_painter.h"

#include <QPainter>

#include <climits>

// Paints the DataScope's client area from a ScopePicture. PaintScope takes the row geometry from
// Rows once and hands it to each step, so frame, glyphs, times and highlights line up. They are
// drawn in that order, later ones over earlier ones, and clipped to the dirty rectangle. Without a
// timeline the count is 0 and only the frame is drawn.
CScopeRows ScopePicture::Rows() const
{
    const int nCount = pTimeline ? pTimeline->Count() : 0;
    return CScopeRows(metrics, nClientWidth, nClientHeight, nScrollY, nCount);
}

namespace {

// Drawn one row pair strip at a time, every layer cut to the strip: the
// picture is the same as drawing each layer over the whole client, but no
// fill spans more than a row pair, which the raster engine draws at once
// instead of handing tall fills to its worker threads (whose wake-ups cost
// the GUI thread more than the fill itself).
void PaintFrame(QPainter& painter, const ScopePicture& picture, const CScopeRows& rows, CScopeGlyphImages& glyphs)
{
    const ScopeMetrics& m = picture.metrics;
    const int w = picture.nClientWidth;
    const int h = picture.nClientHeight;
    const int nPairs = rows.VisiblePairs();
    const QImage& tx = glyphs.Label(ScopeDirection::Tx);
    const QImage& rx = glyphs.Label(ScopeDirection::Rx);

    // At least one round, so the background is filled even when no pair is visible.
    for (int k = 0; k < std::max(1, nPairs); ++k) {
        const int nTop = std::max(0, rows.RowTop(k));
        // A strip ends where the next one begins, and the last reaches down to the client's
        // bottom.
        const int nBottom = std::min(h, k + 1 < nPairs ? rows.RowTop(k + 1) : h);
        if (nBottom <= nTop)
            continue;
        const QRect strip(0, nTop, w, nBottom - nTop);
        auto fill = [&](const QRect& rect, const QColor& color) {
            const QRect part = rect.intersected(strip);
            if (!part.isEmpty())
                painter.fillRect(part, color);
        };
        // A line n pixels wide drawn at coordinate c covers c - n/2 .. c - n/2 + n - 1.
        auto horizontal = [&](int y, int nWidth, QRgb color) {
            fill(QRect(0, y - nWidth / 2, w, nWidth), QColor::fromRgb(color));
        };
        auto vertical = [&](int x, int nWidth, QRgb color) {
            fill(QRect(x - nWidth / 2, 0, nWidth, h), QColor::fromRgb(color));
        };
        // The Rx background goes under everything; the Tx rows are then laid over it.
        fill(QRect(0, 0, w, h), picture.colors.rxBack);
        // The neighbouring pairs are gone through as well, since their edges may reach into this
        // strip; fill cuts off the rest.
        for (int j = std::max(0, k - 1); j <= k + 1 && j < nPairs; ++j) {
            const int y = rows.RowTop(j);
            fill(QRect(0, y, w, std::min(m.nRowHeight, h - y)), picture.colors.txBack);
        }
        // With nSeparatorX 50 the dark line covers 50 and 51, and the light one drawn later covers
        // 49 and 50, so dark shows only at 51.
        vertical(m.nSeparatorX + 1, 2, kScopeDarkLine);
        for (int j = std::max(0, k - 1); j <= k + 1 && j < nPairs; ++j) {
            horizontal(rows.RowTop(j), 2, kScopeDarkLine);
            horizontal(rows.RowTop(j) + m.nRowHeight, 1, kScopeDarkLine);
        }
        vertical(m.nSeparatorX, 2, kScopeLightLine);
        // These light lines lie exactly on the dark top lines drawn before, so only the first pair
        // keeps a dark top. Running to nPairs inclusive closes the last pair from below.
        for (int j = std::max(1, k - 1); j <= k + 2 && j <= nPairs; ++j)
            horizontal(rows.RowTop(j), 2, kScopeLightLine);
        // Labels stand inside their own pair; clipped to the strip like the rest.
        painter.save();
        // Intersecting keeps the dirty clip set by PaintScope; replacing it would let labels paint
        // outside.
        painter.setClipRect(strip, Qt::IntersectClip);
        for (int j = std::max(0, k - 1); j <= k && j < nPairs; ++j) {
            painter.drawImage(QPoint(m.nLabelX, rows.RowTop(j) + 2), tx);
            painter.drawImage(QPoint(m.nLabelX, rows.RowTop(j) + m.nRowHeight + 2), rx);
        }
        painter.restore();
    }
}

// Draws one direction's bytes for the rows nFirstRow to nLastRow, both included. The caller makes
// sure that pTimeline is not null.
void PaintPass(QPainter& painter, const ScopePicture& picture, const CScopeRows& rows, CScopeGlyphImages& glyphs,
               ScopeDirection direction, int nFirstRow, int nLastRow)
{
    const CTimelineModel& timeline = *picture.pTimeline;
    const bool bRx = direction == ScopeDirection::Rx;
    const std::uint8_t* pData = bRx ? timeline.RxData() : timeline.TxData();
    const std::uint8_t* pMark = bRx ? timeline.RxMark() : timeline.TxMark();
    if (!pData || !pMark)
        return;
    const int nCount = std::min(timeline.Count(), timeline.Capacity());
    const int nPerRow = rows.CellsPerRow();
    for (int nRow = nFirstRow; nRow <= nLastRow; ++nRow) {
        // 64-bit, so a far row cannot overflow: with 64 cells per row and a first position of 640,
        // row 3 starts at 832.
        const std::int64_t nStart = rows.FirstPosition() + std::int64_t(nRow) * nPerRow;
        if (nStart >= nCount)
            break;
        const int nEnd = int(std::min<std::int64_t>(nCount, nStart + nPerRow));
        const int y = rows.GlyphY(nRow, bRx);
        for (int i = int(nStart); i < nEnd; ++i) {
            // A position without a byte in this direction stays bare, and the frame's background
            // shows through.
            if (pMark[i] == CTimelineModel::kPresent)
                painter.drawImage(QPoint(rows.CellX(i - int(nStart)), y),
                                  glyphs.Glyph(direction, picture.bHex, pData[i]));
        }
    }
}

// The device time of the first record that starts in each row pair.
void PaintTimes(QPainter& painter, const ScopePicture& picture, const CScopeRows& rows)
{
    const ScopeMetrics& m = picture.metrics;
    painter.setFont(picture.timeFont);
    painter.setPen(picture.colors.txText);
    const int nPerRow = rows.CellsPerRow();
    for (int k = 0; k < rows.VisiblePairs(); ++k) {
        const std::int64_t nStart = rows.FirstPosition() + std::int64_t(k) * nPerRow;
        // Starts only grow from pair to pair, so the pairs below have no records either.
        if (nStart >= picture.pTimeline->Count())
            break;
        // The end of the range may lie past the last position; it is summed in 64 bits and capped
        // to fit an int.
        const std::optional<TimelineRecordInfo> pInfo = picture.pTimeline->FirstRecordStartingIn(
            int(nStart), int(std::min<std::int64_t>(nStart + nPerRow, INT_MAX)));
        if (!pInfo)
            continue;
        // Leaves a margin of 2 pixels on either side of the time column.
        painter.drawText(QRect(2, rows.RowTop(k) + 2, m.nTimeWidth - 4, m.nRowHeight), Qt::AlignLeft | Qt::AlignTop,
                         QString::number(pInfo->dwTime));
    }
}

// Fills the cells from nFirst to nLast, both included, row by row. A negative nFirst or an nLast
// before it means no highlight. It is painted over the glyphs, so the bytes stay readable only
// under a colour with some transparency.
void PaintHighlight(QPainter& painter, const ScopePicture& picture, const CScopeRows& rows,
                    const ScopeHighlight& highlight)
{
    if (highlight.nFirst < 0 || highlight.nLast < highlight.nFirst)
        return;
    const ScopeMetrics& m = picture.metrics;
    const int nPerRow = rows.CellsPerRow();
    for (int nRow = 0; nRow <= rows.LastRow(); ++nRow) {
        const std::int64_t nStart = rows.FirstPosition() + std::int64_t(nRow) * nPerRow;
        // The part of the highlight in this row: with 10 cells per row from position 10, 15..32
        // becomes 15..19, 20..29 and 30..32.
        const std::int64_t nFrom = std::max<std::int64_t>(nStart, highlight.nFirst);
        const std::int64_t nTo = std::min<std::int64_t>(nStart + nPerRow - 1, highlight.nLast);
        if (nFrom > nTo)
            continue;
        const int x = rows.CellX(int(nFrom - nStart));
        // Reaches from the left edge of the first cell to the right edge of the last.
        const int w = rows.CellX(int(nTo - nStart)) + m.nCellWidth - x;
        // Starting one pixel down and ending one short leaves the line above and the line between
        // Tx and Rx uncovered.
        if (highlight.bTx)
            painter.fillRect(QRect(x, rows.RowTop(nRow) + 1, w, m.nRowHeight - 1), highlight.color);
        if (highlight.bRx)
            painter.fillRect(QRect(x, rows.RowTop(nRow) + m.nRowHeight + 1, w, m.nRowHeight), highlight.color);
    }
}

} // namespace

// Needs glyphs to have gone through Prepare with the picture's font and colours, since missing
// images are drawn here on demand. The painter's state is restored at the end.
void PaintScope(QPainter& painter, const ScopePicture& picture, CScopeGlyphImages& glyphs, const QRect& dirty)
{
    const CScopeRows rows = picture.Rows();
    painter.save();
    painter.setClipRect(dirty, Qt::IntersectClip);
    PaintFrame(painter, picture, rows, glyphs);
    if (picture.pTimeline) {
        int nFirstRow = 0;
        int nLastRow = 0;
        // QRect::bottom is the last line inside, so 1 is added to pass the line after it. Only the
        // glyph passes are narrowed to these rows; times and highlights rely on the clip.
        rows.RowsBetween(dirty.top(), dirty.bottom() + 1, nFirstRow, nLastRow);
        if (picture.bShowTx)
            PaintPass(painter, picture, rows, glyphs, ScopeDirection::Tx, nFirstRow, nLastRow);
        if (picture.bShowRx)
            PaintPass(painter, picture, rows, glyphs, ScopeDirection::Rx, nFirstRow, nLastRow);
        // A width of 0 means there is no time column.
        if (picture.metrics.nTimeWidth > 0)
            PaintTimes(painter, picture, rows);
        PaintHighlight(painter, picture, rows, picture.selection);
        // Comes last, so a match stays visible on top of the selection.
        PaintHighlight(painter, picture, rows, picture.match);
    }
    painter.restore();
}
