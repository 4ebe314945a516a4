// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_appearance.h"

#include "settings/settings_keys.h"

#include <algorithm>

namespace {
// Reads the scope's colours and font texts from the settings and builds the drawing font from the
// face name and the metrics. The texts are local 8-bit bytes cut to 99, which leaves room for a
// terminator in kScopeTextWidth; ScopeDrawingFont decodes the name with the same encoding.
QByteArray FixedText(const QString& text)
{
    return text.toLocal8Bit().left(kScopeTextWidth - 1);
}
} // namespace

ScopeAppearance ReadScopeAppearance(ScopeFontDefaults defaults)
{
    ScopeAppearance appearance;
    appearance.crTxText = ReadSettingNumber(Setting::TxFontColor);
    appearance.crTxBack = ReadSettingNumber(Setting::TxBGColor);
    appearance.crRxText = ReadSettingNumber(Setting::RxFontColor);
    appearance.crRxBack = ReadSettingNumber(Setting::RxBGColor);
    // Only a new view passes its own fallback texts; a reload names none.
    if (defaults == ScopeFontDefaults::NewView) {
        appearance.baFontSize = FixedText(ReadSettingText(Setting::FontSize, QString::fromLatin1(kNewViewFontSize)));
        appearance.baFontName = FixedText(ReadSettingText(Setting::FontName, QString::fromLatin1(kNewViewFontName)));
    } else {
        appearance.baFontSize = FixedText(ReadSettingText(Setting::FontSize));
        appearance.baFontName = FixedText(ReadSettingText(Setting::FontName));
    }
    return appearance;
}

// An nFontHeight of -13 gives 13 pixels; zero or above gives 1, as Qt refuses pixel sizes below 1.
QFont ScopeDrawingFont(const QByteArray& szFontName, const ScopeMetrics& metrics)
{
    QFont font(QString::fromLocal8Bit(szFontName));
    // A negative height asks for the character height: Qt's pixel size.
    font.setPixelSize(std::max(1, -metrics.nFontHeight));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    // CScopeGlyphImages sizes a hex glyph as two separate digits, which holds only without
    // kerning.
    font.setKerning(false);
    return font;
}
