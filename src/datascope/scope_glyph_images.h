// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DataScope's glyphs and labels drawn once into small opaque images (the
// text on its direction's background), so a paint only copies them into place.

#include "datascope/timeline_model.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <array>
#include <cstdint>

struct ScopeColors {
    QColor txText;
    QColor txBack;
    QColor rxText;
    QColor rxBack;
};

class CScopeGlyphImages {
public:
    // Drops every image when the font, colours or pixel ratio differ from
    // the ones they were drawn with.
    void Prepare(const QFont& font, const ScopeColors& colors, qreal dDevicePixelRatio);

    const QImage& Glyph(ScopeDirection direction, bool bHex, std::uint8_t byte);
    const QImage& Label(ScopeDirection direction);
    // Size in device-independent pixels of the largest glyph of a mode.
    QSize GlyphSize(bool bHex) const;

private:
    QImage Draw(const QString& text, bool bRx) const;

    QFont m_font;
    ScopeColors m_colors;
    qreal m_dRatio = 0;
    QSize m_glyphSize[2];
    // [direction][hex][byte]
    std::array<std::array<std::array<QImage, 256>, 2>, 2> m_glyphs;
    std::array<QImage, 2> m_labels;
};
