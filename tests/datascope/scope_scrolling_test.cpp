// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_scrolling.h"

#include <gtest/gtest.h>

#include <climits>

namespace {
// Pins the scroll arithmetic as plain calls, without a window: a key, a scroll bar notice or a
// content height goes in, and a position, a follow decision or a range comes out. The key test
// runs a table through ScrollForKey; the other tests call the remaining functions directly, some
// with values on both sides of a limit. Both constants are heights in pixels, of one row pair and
// of the visible client.
constexpr int kPair = 41;
constexpr int kClient = 400;

struct KeyCase {
    ScopeKey key;
    int nScrollY;
    int nTotal;
    bool bHandled;
    int nTarget;
    // true stops following, false resumes it, and nullopt leaves the caller's flag as it was.
    std::optional<bool> userScroll;
};

TEST(ScopeScrolling, KeyTable)
{
    // Lies below both rows that expect it: a plain step would give 5518 + 41 = 5559 and 5200 + 400
    // = 5600, so getting 5000 proves that the passed position is used.
    const int nFollow = 5000;
    const KeyCase cases[] = {
        {ScopeKey::Up, 1000, 6000, true, 1000 - kPair, true},
        {ScopeKey::Up, 10, 6000, true, 0, true},
        {ScopeKey::PageUp, 1000, 6000, true, 1000 - kClient, true},
        {ScopeKey::PageUp, 100, 6000, true, 0, true},
        // Down short of the end scrolls one pair and leaves the flag alone.
        {ScopeKey::Down, 1000, 6000, true, 1000 + kPair, std::nullopt},
        // At the end it follows again.
        {ScopeKey::Down, 6000 - 2 * kPair - kClient, 6000, true, nFollow, false},
        {ScopeKey::PageDown, 1000, 6000, true, 1000 + kClient, std::nullopt},
        {ScopeKey::PageDown, 6000 - 2 * kClient, 6000, true, nFollow, false},
        // Positions beyond 32767 pixels are carried whole.
        {ScopeKey::Down, 40000, 100000, true, 40000 + kPair, std::nullopt},
        {ScopeKey::Up, 70000, 100000, true, 70000 - kPair, true},
        {ScopeKey::Home, 1000, 6000, false, 0, std::nullopt},
        {ScopeKey::End, 1000, 6000, false, 0, std::nullopt},
        {ScopeKey::Left, 1000, 6000, false, 0, std::nullopt},
        {ScopeKey::Right, 1000, 6000, false, 0, std::nullopt},
        {ScopeKey::Other, 1000, 6000, false, 0, std::nullopt},
    };
    for (const KeyCase& c : cases) {
        const KeyScroll scroll = ScrollForKey(c.key, c.nScrollY, c.nTotal, kPair, kClient, nFollow);
        EXPECT_EQ(scroll.bHandled, c.bHandled) << int(c.key) << " at " << c.nScrollY;
        // A key that is not handled carries no target, so the 0 in those rows is never compared.
        if (c.bHandled) {
            EXPECT_EQ(scroll.nScrollY, c.nTarget) << int(c.key) << " at " << c.nScrollY;
        }
        EXPECT_EQ(scroll.userScroll, c.userScroll) << int(c.key) << " at " << c.nScrollY;
    }
}

TEST(ScopeScrolling, OnlyTheEndOfAScrollBarActionResumesFollowing)
{
    for (ScrollNotice notice :
         {ScrollNotice::LineUp, ScrollNotice::LineDown, ScrollNotice::PageUp, ScrollNotice::PageDown,
          ScrollNotice::ThumbTrack, ScrollNotice::ThumbPosition, ScrollNotice::Top, ScrollNotice::Bottom})
        EXPECT_TRUE(UserScrollAfter(notice)) << int(notice);
    EXPECT_FALSE(UserScrollAfter(ScrollNotice::EndScroll));
}

TEST(ScopeScrolling, FollowingStandsHalfAClientAboveTheEnd)
{
    EXPECT_EQ(FollowPosition(1000, 400), 800);
    EXPECT_EQ(FollowPosition(100, 400), 0);
    EXPECT_EQ(FollowPosition(std::int64_t(1) << 40, 400), INT_MAX);
    // Following starts once the content plus two pairs exceeds the client: 319 + 82 = 401 does,
    // 318 + 82 = 400 does not.
    EXPECT_TRUE(ShouldFollow(400 - 2 * kPair + 1, 400, kPair, false));
    EXPECT_FALSE(ShouldFollow(400 - 2 * kPair, 400, kPair, false));
    EXPECT_FALSE(ShouldFollow(5000, 400, kPair, true));
    EXPECT_EQ(FollowRangeMaximum(1000, kPair), 1000 + kPair);
    EXPECT_EQ(FollowRangeMaximum(std::int64_t(1) << 40, kPair), INT_MAX);
}
} // namespace
