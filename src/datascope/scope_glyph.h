// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the DataScope shows one byte: as a character (0x20..0x7E as itself,
// anything else as ".") or as two upper-case hexadecimal digits.

#include <cstdint>

struct ScopeGlyph {
    char szText[3] = {};
    int nLength = 0;
};

ScopeGlyph GlyphOf(std::uint8_t byte, bool bHex);
// The text-mode character alone.
char TextGlyph(std::uint8_t byte);
