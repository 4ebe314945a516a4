// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_glyph_images.h"

#include "datascope/scope_glyph.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

// Keeps an image per direction, mode and byte and one per label, each drawn by Draw at its first
// request and reused afterwards. Prepare has to come before Glyph and Label: it sets the font,
// colours and pixel ratio they are drawn with, and empties the cache when one of these changes. It
// also measures the sizes that GlyphSize returns.
void CScopeGlyphImages::Prepare(const QFont& font, const ScopeColors& colors, qreal dDevicePixelRatio)
{
    // m_dRatio starts at 0, so the first call with a real ratio does not match and takes the
    // measurements.
    if (m_dRatio == dDevicePixelRatio && m_font == font && m_colors.txText == colors.txText
        && m_colors.txBack == colors.txBack && m_colors.rxText == colors.rxText && m_colors.rxBack == colors.rxBack)
        return;
    m_font = font;
    m_colors = colors;
    m_dRatio = dDevicePixelRatio;
    // A null image marks a glyph as not yet drawn.
    for (auto& direction : m_glyphs) {
        for (auto& mode : direction)
            mode.fill(QImage());
    }
    m_labels.fill(QImage());
    // Kerning is off, so a two-digit glyph is as wide as its two digits.
    const QFontMetrics metrics(m_font);
    // Text mode shows nothing outside 0x20..0x7E, so the widest of these fits them all.
    int nTextWidth = 1;
    for (int c = 0x20; c <= 0x7E; ++c)
        nTextWidth = std::max(nTextWidth, metrics.horizontalAdvance(QChar(c)));
    int nDigitWidth = 1;
    for (char c : QByteArrayView("0123456789ABCDEF"))
        nDigitWidth = std::max(nDigitWidth, metrics.horizontalAdvance(QLatin1Char(c)));
    m_glyphSize[0] = QSize(nTextWidth, metrics.height());
    m_glyphSize[1] = QSize(2 * nDigitWidth, metrics.height());
}

QImage CScopeGlyphImages::Draw(const QString& text, bool bRx) const
{
    const QFontMetrics metrics(m_font);
    const QSize size(std::max(1, metrics.horizontalAdvance(text)), std::max(1, metrics.height()));
    const qreal dRatio = m_dRatio > 0 ? m_dRatio : 1.0;
    // Rounded up so that no edge is lost: 7 by 13 at ratio 1.5 becomes 11 by 20 device pixels.
    QImage image(QSize(int(std::ceil(size.width() * dRatio)), int(std::ceil(size.height() * dRatio))),
                 QImage::Format_RGB32);
    // Set before the painter opens, so that it draws in device-independent coordinates.
    image.setDevicePixelRatio(dRatio);
    image.fill(bRx ? m_colors.rxBack : m_colors.txBack);
    QPainter painter(&image);
    painter.setFont(m_font);
    painter.setPen(bRx ? m_colors.rxText : m_colors.txText);
    // drawText at a point takes the baseline, hence the ascent.
    painter.drawText(QPointF(0, metrics.ascent()), text);
    return image;
}

const QImage& CScopeGlyphImages::Glyph(ScopeDirection direction, bool bHex, std::uint8_t byte)
{
    const bool bRx = direction == ScopeDirection::Rx;
    // False and true serve as the indices 0 and 1: Tx before Rx, text before hex. The returned
    // reference points into the cache, and its image turns null when Prepare empties it.
    QImage& image = m_glyphs[bRx][bHex][byte];
    if (image.isNull()) {
        const ScopeGlyph glyph = GlyphOf(byte, bHex);
        image = Draw(QString::fromLatin1(glyph.szText, glyph.nLength), bRx);
    }
    return image;
}

const QImage& CScopeGlyphImages::Label(ScopeDirection direction)
{
    const bool bRx = direction == ScopeDirection::Rx;
    QImage& image = m_labels[bRx];
    if (image.isNull())
        image = Draw(bRx ? QStringLiteral("Rx") : QStringLiteral("Tx"), bRx);
    return image;
}

QSize CScopeGlyphImages::GlyphSize(bool bHex) const
{
    return m_glyphSize[bHex];
}
