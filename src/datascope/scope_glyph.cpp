// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_glyph.h"

// Turns a byte into the characters shown for it; GlyphOf takes its text-mode character from
// TextGlyph, so the two agree.
char TextGlyph(std::uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E ? char(byte) : '.';
}

ScopeGlyph GlyphOf(std::uint8_t byte, bool bHex)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    ScopeGlyph glyph;
    if (bHex) {
        // The high half comes first: 0xA5 gives "A5".
        glyph.szText[0] = kHexDigits[byte >> 4];
        glyph.szText[1] = kHexDigits[byte & 0x0F];
        glyph.nLength = 2;
    } else {
        glyph.szText[0] = TextGlyph(byte);
        glyph.nLength = 1;
    }
    return glyph;
}
