// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Data roles shared by the list models and the list control that shows
// them: the row image as an index into the list's image lists, and the key
// a column sorts by when its text does not sort right (addresses, numbers,
// times).

#include <Qt>

inline constexpr int kImageIndexRole = Qt::UserRole + 1;
inline constexpr int kSortKeyRole = Qt::UserRole + 2;
