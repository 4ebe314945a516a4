// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Screen Settings preview: a small imitation of a DataScope page in the
// chosen colours and font. Plain drawing over any QPainter, so the picture
// can be checked pixel by pixel.

#include <QFont>
#include <QSize>
#include <QString>
#include <cstdint>

class QPainter;

struct ScreenColors {
    std::uint32_t crTxText = 0;
    std::uint32_t crTxBack = 0;
    std::uint32_t crRxText = 0;
    std::uint32_t crRxBack = 0;
    std::uint32_t crBorder = 0;
};

// The font of the preview labels as a face and a height: negative asks for
// that character height in pixels, 0 for the face's own size.
struct PreviewLogFont {
    QString strFace;
    int nHeight = 0;
};

// Where the labels stand in their rows: 2 pixels down after a change of the
// choices, a third of the font size when a colour button was redrawn.
enum class PreviewVariant { Change, Button };

inline constexpr int kMaxFaceLength = 31;

// Face names beginning with these (case-sensitive) are raster faces with a
// size of their own.
bool IsRasterFace(const QString& strFace);
// The face cut to kMaxFaceLength characters with the height of the text.
PreviewLogFont MakePreviewLogFont(const QString& strFace, const QString& strFontSize);
QFont PreviewFont(const PreviewLogFont& logFont);

// nFontSize below 1 is drawn as the smallest listed size.
void DrawScreenPreview(QPainter& painter, QSize size, const ScreenColors& colors, int nFontSize,
                       const PreviewLogFont& font, PreviewVariant variant);
