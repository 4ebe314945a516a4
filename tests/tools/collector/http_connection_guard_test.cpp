// SPDX-License-Identifier: GPL-3.0-or-later
// Which HTTP connections make room for a new one, and when deadlines fall.

#include "http_connection_guard.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QByteArray kA("\x0a\x00\x00\x01", 4);
const QByteArray kB("\x0a\x00\x00\x02", 4);

// Ids are the addresses of these bytes, descriptors their index.
char g_ids[16];

CHttpConnectionGuard::Id IdOf(int fd)
{
    return &g_ids[fd];
}

TEST(HttpConnectionGuard, NewClientsTakeThePlaceOfTheOldestWaitingOnly)
{
    HttpLimits limits;
    limits.nTotal = 3;
    limits.nPerAddress = 3;
    CHttpConnectionGuard guard(limits);
    std::vector<int> toShut;
    for (int fd = 0; fd < 3; ++fd) {
        ASSERT_TRUE(guard.Admit(kA, toShut));
        guard.Opened(IdOf(fd), fd, kA, 0);
    }
    EXPECT_TRUE(toShut.empty());
    guard.RequestStarted(IdOf(0), 0); // being answered: keeps its place

    // A fourth from A: the oldest waiting one of A (1) goes.
    ASSERT_TRUE(guard.Admit(kA, toShut));
    EXPECT_EQ(toShut, std::vector<int>{1});
    guard.Closed(IdOf(1));
    guard.Opened(IdOf(3), 3, kA, 0);
    // B fills the total: A's oldest waiting (2) goes.
    toShut.clear();
    ASSERT_TRUE(guard.Admit(kB, toShut));
    EXPECT_EQ(toShut, std::vector<int>{2});
    guard.Opened(IdOf(4), 4, kB, 0);
    guard.Closed(IdOf(2));
    // Every connection answering and the limit reached: refused, nobody shut.
    for (const int fd : {3, 4})
        guard.RequestStarted(IdOf(fd), 0);
    toShut.clear();
    EXPECT_FALSE(guard.Admit(kB, toShut));
    EXPECT_TRUE(toShut.empty());
    // An answer sent: that connection waits again and can make room.
    guard.RequestEnded(IdOf(4), 0);
    EXPECT_TRUE(guard.Admit(kA, toShut));
    EXPECT_EQ(toShut, std::vector<int>{4});
}

TEST(HttpConnectionGuard, DeadlinesForTheHeaderAndTheAnswerAreGivenOutOnce)
{
    HttpLimits limits;
    limits.headerMs = 100;
    limits.answerMs = 1000;
    CHttpConnectionGuard guard(limits);
    guard.Opened(IdOf(0), 0, kA, 0);
    guard.Opened(IdOf(1), 1, kA, 0);
    guard.RequestStarted(IdOf(1), 50);
    EXPECT_TRUE(guard.Expired(99).empty());
    EXPECT_EQ(guard.Expired(100), std::vector<int>{0});
    EXPECT_TRUE(guard.Expired(500).empty()) << "given out once";
    guard.RequestEnded(IdOf(1), 600); // the answer went out: a new header deadline
    EXPECT_TRUE(guard.Expired(699).empty());
    EXPECT_EQ(guard.Expired(700), std::vector<int>{1});
    guard.Opened(IdOf(2), 2, kB, 700);
    guard.RequestStarted(IdOf(2), 700);
    EXPECT_TRUE(guard.Expired(1699).empty());
    EXPECT_EQ(guard.Expired(1700), std::vector<int>{2});
    std::vector<int> toShut;
    EXPECT_TRUE(guard.Admit(kA, toShut)) << "shut connections hold no place";
}

} // namespace
