// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Data roles shared by the list models and the list control that shows
// them: the row image as an index into the list's image lists, and the key
// a column sorts by when its text does not sort right (addresses, numbers,
// times), and the text a cell has in an exported file where it differs
// from the shown one (a time with its offset from UTC).

#include <Qt>

inline constexpr int kImageIndexRole = Qt::UserRole + 1;
inline constexpr int kSortKeyRole = Qt::UserRole + 2;
inline constexpr int kExportTextRole = Qt::UserRole + 3;
