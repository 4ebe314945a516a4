// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen_preview.h"

#include "platform/ui/color_ref.h"

#include "layout/scope_layout.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {

int PreviewFontSize(int nFontSize)
{
    return nFontSize < 1 ? kSmallestFontSize : nFontSize;
}

// The label on an opaque background of the text's own cell, top-left at (x, y).
void DrawLabel(QPainter& painter, int x, int y, const QString& strText, const QColor& text, const QColor& back)
{
    const QFontMetrics metrics(painter.font());
    const QRect cell(x, y, metrics.horizontalAdvance(strText), metrics.height());
    painter.fillRect(cell, back);
    painter.setPen(text);
    painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, strText);
}

} // namespace

bool IsRasterFace(const QString& strFace)
{
    return strFace.startsWith(QLatin1String("Fixed")) || strFace.startsWith(QLatin1String("System"));
}

PreviewLogFont MakePreviewLogFont(const QString& strFace, const QString& strFontSize)
{
    PreviewLogFont logFont;
    logFont.strFace = strFace.left(kMaxFaceLength);
    logFont.nHeight = ComputeScopeMetrics(QByteArrayView(strFontSize.toLatin1())).nFontHeight;
    return logFont;
}

QFont PreviewFont(const PreviewLogFont& logFont)
{
    QFont font(logFont.strFace);
    if (logFont.nHeight < 0)
        font.setPixelSize(-logFont.nHeight);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

void DrawScreenPreview(QPainter& painter, QSize size, const ScreenColors& colors, int nFontSize,
                       const PreviewLogFont& font, PreviewVariant variant)
{
    const ScopeMetrics metrics = ComputeScopeMetrics(PreviewFontSize(nFontSize));
    const int n = metrics.nFontSize;
    const int h = metrics.nRowHeight;
    const int nPeriod = metrics.nPairHeight;
    const int W = size.width();
    const int H = size.height();
    const QColor border = ColorFromRef(colors.crBorder);

    painter.save();
    painter.fillRect(0, 0, W, H, ColorFromRef(colors.crRxBack));
    for (int y = 0; y < H; y += nPeriod)
        painter.fillRect(0, y, W, std::min(y + h, H) - y, ColorFromRef(colors.crTxBack));
    painter.fillRect(4 * n, 0, 1, H, border);
    for (int y = h; y < H; y += nPeriod)
        painter.fillRect(0, y, W, 1, border);
    for (int y = 2 * h; y < H; y += nPeriod)
        painter.fillRect(0, y, W, std::min(y + 2, H) - y, border);

    painter.setFont(PreviewFont(font));
    const int x = (2 * n) / 3;
    const int y0 = variant == PreviewVariant::Change ? 2 : n / 3;
    const auto fits = [&](int y) { return y < H && n + y + 7 <= H; };
    for (int y = y0; fits(y); y += nPeriod)
        DrawLabel(painter, x, y, QStringLiteral("Tx"), ColorFromRef(colors.crTxText), ColorFromRef(colors.crTxBack));
    for (int y = h + y0; fits(y); y += nPeriod)
        DrawLabel(painter, x, y, QStringLiteral("Rx"), ColorFromRef(colors.crRxText), ColorFromRef(colors.crRxBack));
    painter.restore();
}
