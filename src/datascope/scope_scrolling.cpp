// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_scrolling.h"

#include <algorithm>
#include <climits>

// Works out scroll targets and whether the view follows new data, from its arguments alone. Sums
// are made in 64 bits and clamped before they become an int. The follow position puts the
// content's end at mid-client: content 1000 and client 400 give 800.
int FollowPosition(std::int64_t nContentHeight, int nClientHeight)
{
    const std::int64_t nY = nContentHeight - nClientHeight / 2;
    return int(std::clamp<std::int64_t>(nY, 0, INT_MAX));
}

bool ShouldFollow(std::int64_t nContentHeight, int nClientHeight, int nPairHeight, bool bUserScroll)
{
    // With client 400 and pair height 40, following starts once the content is higher than 320.
    return !bUserScroll && nContentHeight > std::int64_t(nClientHeight) - 2 * std::int64_t(nPairHeight);
}

int FollowRangeMaximum(std::int64_t nContentHeight, int nPairHeight)
{
    return int(std::clamp<std::int64_t>(nContentHeight + nPairHeight, 0, INT_MAX));
}

KeyScroll ScrollForKey(ScopeKey key, int nScrollY, int nTotal, int nPairHeight, int nClientHeight, int nFollowY)
{
    const std::int64_t y = nScrollY;
    const std::int64_t nTotal64 = nTotal;
    KeyScroll scroll;
    switch (key) {
    case ScopeKey::Up: scroll = {true, int(std::max<std::int64_t>(0, y - nPairHeight)), true}; break;
    case ScopeKey::PageUp: scroll = {true, int(std::max<std::int64_t>(0, y - nClientHeight)), true}; break;
    case ScopeKey::Down:
        // With y 500, pair 40, client 400 and total 1000, 980 is below 1000 and the view moves to
        // 540. The next press reaches 1020, so it jumps to nFollowY and clears the user flag,
        // which lets following resume.
        if (y + 2 * std::int64_t(nPairHeight) + nClientHeight < nTotal64)
            scroll = {true, int(y + nPairHeight), std::nullopt};
        else
            scroll = {true, nFollowY, false};
        break;
    case ScopeKey::PageDown:
        if (y + 2 * std::int64_t(nClientHeight) < nTotal64)
            scroll = {true, int(y + nClientHeight), std::nullopt};
        else
            scroll = {true, nFollowY, false};
        break;
    case ScopeKey::Home:
    case ScopeKey::End:
    case ScopeKey::Left:
    case ScopeKey::Right:
    case ScopeKey::Other: break;
    }
    return scroll;
}

bool UserScrollAfter(ScrollNotice notice)
{
    return notice != ScrollNotice::EndScroll;
}
