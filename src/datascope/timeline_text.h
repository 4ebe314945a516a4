// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A timeline as plain text, row pair by row pair, the way the DataScope lays
// it out: "Tx " + one cell per position, then "Rx " likewise.

#include "datascope/timeline_model.h"

#include <QByteArray>

// nWidth positions per row pair (at least 1). Text cells are the glyph or a
// blank; hex cells are two digits or two blanks, separated by one blank.
// Trailing blanks are removed from every line; the last pair ends at the
// timeline's length.
QByteArray TimelineText(const CTimelineModel& model, int nWidth, bool bHex);
// The same for positions nFirst .. nLast only (as selected in a view): row
// pairs start at multiples of nWidth as on the screen, the cells before
// nFirst blank, so a copy keeps the screen's columns.
QByteArray TimelineRangeText(const CTimelineModel& model, int nFirst, int nLast, int nWidth, bool bHex);
// The bytes of positions nFirst .. nLast per direction in hex, without the
// gaps: "Tx: 41 42 43\nRx: 78 79\n"; a direction without bytes there is left out.
QByteArray TimelineRangeHex(const CTimelineModel& model, int nFirst, int nLast);
