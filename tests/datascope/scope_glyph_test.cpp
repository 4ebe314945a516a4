// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_glyph.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Checks the glyph of all 256 byte values in text mode and of five chosen ones in hex mode,
// through a helper that builds its string from exactly nLength characters, so a wrong length fails
// as surely as a wrong character.
std::string Text(std::uint8_t byte, bool bHex)
{
    const ScopeGlyph glyph = GlyphOf(byte, bHex);
    return std::string(glyph.szText, glyph.nLength);
}

TEST(ScopeGlyph, TextModeShowsPrintableAsciiAndDotsForTheRest)
{
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int b = 0; b < 256; ++b) {
        const bool bPrintable = b >= 0x20 && b <= 0x7E;
        EXPECT_EQ(Text(std::uint8_t(b), false), bPrintable ? std::string(1, char(b)) : std::string(".")) << b;
    }
    EXPECT_EQ(Text(0x00, false), ".");
    EXPECT_EQ(Text(0x7F, false), ".");
    EXPECT_EQ(Text(0x80, false), ".");
    EXPECT_EQ(Text(0xFF, false), ".");
    EXPECT_EQ(Text(' ', false), " ");
    EXPECT_EQ(Text('~', false), "~");
}

TEST(ScopeGlyph, HexModeShowsTwoUpperCaseDigits)
{
    EXPECT_EQ(Text(0x0A, true), "0A");
    EXPECT_EQ(Text(0x00, true), "00");
    EXPECT_EQ(Text(0xFF, true), "FF");
    EXPECT_EQ(Text(0xAB, true), "AB");
    EXPECT_EQ(Text('A', true), "41");
}
} // namespace
