// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Colours as the settings keep them: 0x00BBGGRR, red in the low byte. The
// high byte is ignored when drawing.

#include <QColor>
#include <cstdint>

inline QColor ColorFromRef(std::uint32_t cr)
{
    return QColor(int(cr & 0xFF), int((cr >> 8) & 0xFF), int((cr >> 16) & 0xFF));
}

inline std::uint32_t RefFromColor(const QColor& color)
{
    return std::uint32_t(color.red()) | (std::uint32_t(color.green()) << 8) | (std::uint32_t(color.blue()) << 16);
}
