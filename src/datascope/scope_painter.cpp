#include "datascope/scope_painter.h"

#include <QPainter>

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
    }
    painter.restore();
}
