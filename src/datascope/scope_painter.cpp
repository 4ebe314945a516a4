#include "datascope/scope_painter.h"

#include <QPainter>

#include <climits>

CScopeRows ScopePicture::Rows() const
{
    const int nCount = pTimeline ? pTimeline->Count() : 0;
    return CScopeRows(metrics, nClientWidth, nClientHeight, nScrollY, nCount);
}

namespace {

// A line n pixels wide drawn at coordinate c covers c - n/2 .. c - n/2 + n - 1.
void HorizontalLine(QPainter& painter, int y, int nWidth, int nLength, QRgb color)
{
    painter.fillRect(QRect(0, y - nWidth / 2, nLength, nWidth), QColor::fromRgb(color));
}

void VerticalLine(QPainter& painter, int x, int nWidth, int nLength, QRgb color)
{
    painter.fillRect(QRect(x - nWidth / 2, 0, nWidth, nLength), QColor::fromRgb(color));
}

void PaintFrame(QPainter& painter, const ScopePicture& picture, const CScopeRows& rows, CScopeGlyphImages& glyphs)
{
    const ScopeMetrics& m = picture.metrics;
    const int w = picture.nClientWidth;
    const int h = picture.nClientHeight;
    const int nPairs = rows.VisiblePairs();

    painter.fillRect(QRect(0, 0, w, h), picture.colors.rxBack);
    for (int k = 0; k < nPairs; ++k) {
        const int y = rows.RowTop(k);
        painter.fillRect(QRect(0, y, w, std::min(m.nRowHeight, h - y)), picture.colors.txBack);
    }

    VerticalLine(painter, m.nSeparatorX + 1, 2, h, kScopeDarkLine);
    for (int k = 0; k < nPairs; ++k) {
        HorizontalLine(painter, rows.RowTop(k), 2, w, kScopeDarkLine);
        HorizontalLine(painter, rows.RowTop(k) + m.nRowHeight, 1, w, kScopeDarkLine);
    }
    VerticalLine(painter, m.nSeparatorX, 2, h, kScopeLightLine);
    for (int k = 1; k <= nPairs; ++k)
        HorizontalLine(painter, rows.RowTop(k), 2, w, kScopeLightLine);

    const QImage& tx = glyphs.Label(ScopeDirection::Tx);
    const QImage& rx = glyphs.Label(ScopeDirection::Rx);
    for (int k = 0; k < nPairs; ++k) {
        painter.drawImage(QPoint(m.nLabelX, rows.RowTop(k) + 2), tx);
        painter.drawImage(QPoint(m.nLabelX, rows.RowTop(k) + m.nRowHeight + 2), rx);
    }
}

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
        const std::int64_t nStart = rows.FirstPosition() + std::int64_t(nRow) * nPerRow;
        if (nStart >= nCount)
            break;
        const int nEnd = int(std::min<std::int64_t>(nCount, nStart + nPerRow));
        const int y = rows.GlyphY(nRow, bRx);
        for (int i = int(nStart); i < nEnd; ++i) {
            if (pMark[i] == CTimelineModel::kPresent)
                painter.drawImage(QPoint(rows.CellX(i - int(nStart)), y), glyphs.Glyph(direction, picture.bHex, pData[i]));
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
        if (nStart >= picture.pTimeline->Count())
            break;
        const TimelineRecordInfo* pInfo =
            picture.pTimeline->FirstRecordStartingIn(int(nStart), int(std::min<std::int64_t>(nStart + nPerRow, INT_MAX)));
        if (!pInfo)
            continue;
        painter.drawText(QRect(2, rows.RowTop(k) + 2, m.nTimeWidth - 4, m.nRowHeight),
                         Qt::AlignLeft | Qt::AlignTop, QString::number(pInfo->dwTime));
    }
}

void PaintHighlight(QPainter& painter, const ScopePicture& picture, const CScopeRows& rows,
                    const ScopeHighlight& highlight)
{
    if (highlight.nFirst < 0 || highlight.nLast < highlight.nFirst)
        return;
    const ScopeMetrics& m = picture.metrics;
    const int nPerRow = rows.CellsPerRow();
    for (int nRow = 0; nRow <= rows.LastRow(); ++nRow) {
        const std::int64_t nStart = rows.FirstPosition() + std::int64_t(nRow) * nPerRow;
        const std::int64_t nFrom = std::max<std::int64_t>(nStart, highlight.nFirst);
        const std::int64_t nTo = std::min<std::int64_t>(nStart + nPerRow - 1, highlight.nLast);
        if (nFrom > nTo)
            continue;
        const int x = rows.CellX(int(nFrom - nStart));
        const int w = rows.CellX(int(nTo - nStart)) + m.nCellWidth - x;
        if (highlight.bTx)
            painter.fillRect(QRect(x, rows.RowTop(nRow) + 1, w, m.nRowHeight - 1), highlight.color);
        if (highlight.bRx)
            painter.fillRect(QRect(x, rows.RowTop(nRow) + m.nRowHeight + 1, w, m.nRowHeight), highlight.color);
    }
}

} // namespace

void PaintScope(QPainter& painter, const ScopePicture& picture, CScopeGlyphImages& glyphs, const QRect& dirty)
{
    const CScopeRows rows = picture.Rows();
    painter.save();
    painter.setClipRect(dirty, Qt::IntersectClip);
    PaintFrame(painter, picture, rows, glyphs);
    if (picture.pTimeline) {
        int nFirstRow = 0;
        int nLastRow = 0;
        rows.RowsBetween(dirty.top(), dirty.bottom() + 1, nFirstRow, nLastRow);
        PaintPass(painter, picture, rows, glyphs, ScopeDirection::Tx, nFirstRow, nLastRow);
        PaintPass(painter, picture, rows, glyphs, ScopeDirection::Rx, nFirstRow, nLastRow);
        if (picture.metrics.nTimeWidth > 0)
            PaintTimes(painter, picture, rows);
        PaintHighlight(painter, picture, rows, picture.selection);
        PaintHighlight(painter, picture, rows, picture.match);
    }
    painter.restore();
}
