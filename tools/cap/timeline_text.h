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
