// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DataScope's scrolling rules as plain functions: following the newest
// data, the keys, and the scroll-bar notices. Positions are full ints (Qt's
// scroll bars carry them whole, so dragging works far beyond 32767 pixels).

#include <cstdint>
#include <optional>

// Where the view stands while it follows: half a client height above the
// end of the content, never above the top.
int FollowPosition(std::int64_t nContentHeight, int nClientHeight);
// True when new content should move the view: the content has outgrown the
// client (less two row pairs) and the user is not scrolling.
bool ShouldFollow(std::int64_t nContentHeight, int nClientHeight, int nPairHeight, bool bUserScroll);
// The upper end of the scroll range while following: content plus one row
// pair, held to what an int scroll bar can carry.
int FollowRangeMaximum(std::int64_t nContentHeight, int nPairHeight);

enum class ScopeKey { Up, PageUp, Down, PageDown, Home, End, Left, Right, Other };

struct KeyScroll {
    bool bHandled = false;          // false: the key changes nothing
    int nScrollY = 0;               // where to scroll to
    std::optional<bool> userScroll; // the user-scrolling flag afterwards; unset: unchanged
};

// nScrollY: the current position; nTotal: the vertical extent last given to
// the scroll range; nFollowY: FollowPosition of the current content.
KeyScroll ScrollForKey(ScopeKey key, int nScrollY, int nTotal, int nPairHeight, int nClientHeight, int nFollowY);

// The scroll bar's notices. Only the end of a scroll-bar action lets the view
// follow again; every other notice means the user is scrolling.
enum class ScrollNotice { LineUp, LineDown, PageUp, PageDown, ThumbTrack, ThumbPosition, Top, Bottom, EndScroll };
bool UserScrollAfter(ScrollNotice notice);
