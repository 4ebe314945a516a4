// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DataScope's colours and font as the settings hold them. A view being
// created reads them with its own font defaults ("System" 9); a reload after
// the Screen Settings dialog uses the table's ("Ms Sans serif" 10).

#include "layout/scope_layout.h"

#include <QByteArray>
#include <QFont>
#include <cstdint>

struct ScopeAppearance {
    std::uint32_t crTxText = 0;
    std::uint32_t crTxBack = 0;
    std::uint32_t crRxText = 0;
    std::uint32_t crRxBack = 0;
    QByteArray baFontName; // at most kScopeTextWidth - 1 bytes
    QByteArray baFontSize;
};

// The fixed text buffers of the view: 100 characters with the terminator.
inline constexpr int kScopeTextWidth = 100;

enum class ScopeFontDefaults { NewView, Reload };

ScopeAppearance ReadScopeAppearance(ScopeFontDefaults defaults);

// The drawing font: the face at the metrics' character height, normal weight,
// upright, without underline or strike-out.
QFont ScopeDrawingFont(const QByteArray& szFontName, const ScopeMetrics& metrics);
