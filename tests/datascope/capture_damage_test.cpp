// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged capture files: no crash, no access outside a buffer (the
// sanitizers watch), and either a refusal or a cut replay that keeps every
// complete record before the damage and names the damage.

#include "capture_bytes.h"
#include "datascope/capture_reader.h"

#include <gtest/gtest.h>

namespace {
// Builds the 74-byte small capture in memory, cuts, flips or patches bytes in copies of it, and
// hands each copy to Open, which parses it and replays what was accepted. The tests judge the
// returned Outcome: damage in the file header means refusal, while damage after it leaves the
// complete records before it countable. The offsets used here rest on the small capture's layout,
// so changing its records moves them.
struct Outcome {
    bool bRefused = false;
    CaptureContents contents;
    int nReplayCount = 0;
};

// Replays only what the parser accepted, so a damaged but accepted capture must still load. The
// checks are EXPECT because gtest's ASSERT macros need a function that returns void.
Outcome Open(const QByteArray& bytes)
{
    Outcome outcome;
    QString strRefusal;
    if (!ParseCapture(bytes, outcome.contents, &strRefusal)) {
        outcome.bRefused = true;
        EXPECT_FALSE(strRefusal.isEmpty());
        return outcome;
    }
    CTimelineModel model;
    EXPECT_TRUE(ReplayCapture(outcome.contents, model, nullptr));
    EXPECT_LE(model.Count(), model.Capacity());
    outcome.nReplayCount = model.Count();
    return outcome;
}

// The small capture's records end at 46, 57 and 70; the trailer follows.
const std::vector<qint64> kRecordEnds = {46, 57, 70};

TEST(CaptureDamage, EveryTruncationIsRefusedOrCutAtTheLastCompleteRecord)
{
    const QByteArray whole = CaptureBytes(SmallCaptureRecords());
    // 33 header bytes, records of 8 + 5, 8 + 3 and 8 + 5 bytes, and a trailer of 4.
    ASSERT_EQ(whole.size(), 74);
    for (qsizetype nLength = 0; nLength < whole.size(); ++nLength) {
        const Outcome outcome = Open(whole.left(nLength));
        if (nLength < kCaptureHeaderSize) {
            EXPECT_TRUE(outcome.bRefused) << nLength;
            continue;
        }
        ASSERT_FALSE(outcome.bRefused) << nLength;
        EXPECT_FALSE(outcome.contents.IsWellFormed()) << nLength;
        int nComplete = 0;
        // A record counts once its last byte lies inside the cut: at 60 bytes the ends 46 and 57
        // fit and 70 does not, so two are expected.
        for (qint64 nEnd : kRecordEnds)
            nComplete += nEnd <= nLength ? 1 : 0;
        EXPECT_EQ(outcome.contents.nRecords, nComplete) << nLength;
    }
}

TEST(CaptureDamage, FlippedBytesNeverCrash)
{
    const QByteArray whole = CaptureBytes(SmallCaptureRecords());
    for (qsizetype i = 0; i < whole.size(); ++i) {
        for (char mask : {char(0x01), char(0x80), char(0xFF)}) {
            QByteArray bytes = whole;
            bytes[i] = char(bytes[i] ^ mask);
            const Outcome outcome = Open(bytes);
            if (i < kCaptureHeaderSize) {
                EXPECT_TRUE(outcome.bRefused) << i;
            } else {
                EXPECT_FALSE(outcome.bRefused) << i;
                EXPECT_LE(outcome.contents.nRecords, 3) << i;
            }
        }
    }
}

struct DamageCase {
    const char* name;
    QByteArray bytes;
    std::int64_t nRecordsKept;
    const char* problemWord;
};

QByteArray WithLength(QByteArray bytes, qsizetype nHeadOffset, std::uint16_t wLength)
{
    // The length is big-endian, two bytes into the head. The array came by value and data()
    // detaches it, so the caller's capture keeps its bytes.
    WriteBE16(reinterpret_cast<std::uint8_t*>(bytes.data()) + nHeadOffset + 2, wLength);
    return bytes;
}

QByteArray WithTrailer(QByteArray bytes, std::uint32_t dwTrailer)
{
    WriteLE32(reinterpret_cast<std::uint8_t*>(bytes.data()) + bytes.size() - 4, dwTrailer);
    return bytes;
}

TEST(CaptureDamage, TableOfCorruptions)
{
    const QByteArray whole = CaptureBytes(SmallCaptureRecords());
    // Length 6 in the head at 57 ends that record at 71 and leaves 3 bytes, too few for a trailer;
    // length 9 ends it at 74 and leaves none. Shrinking the first length to 4 puts the next head
    // at 45, one byte early, where the bytes 06 00 read as a length of 1536.
    const DamageCase cases[] = {
        {"first length inflated to the maximum", WithLength(whole, 33, 0xFFFF), 0, "announces"},
        {"second length inflated", WithLength(whole, 46, 60), 1, "announces"},
        {"last length one too long", WithLength(whole, 57, 6), 3, "stray"},
        {"last length swallows the trailer", WithLength(whole, 57, 9), 3, "without its trailer"},
        {"length shrunk", WithLength(whole, 33, 4), 1, "announces"},
        {"trailer too small", WithTrailer(whole, 3), 3, "trailer"},
        {"trailer too large", WithTrailer(whole, 0xFFFFFFFF), 3, "trailer"},
        {"bytes after the trailer", whole + "jun", 3, "stray"},
        {"trailer missing", whole.left(70), 3, "without its trailer"},
        {"half a head after the records", whole.left(70) + QByteArray(5, '\0'), 3, "stray"},
    };
    for (const DamageCase& c : cases) {
        const Outcome outcome = Open(c.bytes);
        ASSERT_FALSE(outcome.bRefused) << c.name;
        EXPECT_EQ(outcome.contents.nRecords, c.nRecordsKept) << c.name;
        EXPECT_TRUE(outcome.contents.strProblem.contains(QLatin1String(c.problemWord)))
            << c.name << ": " << outcome.contents.strProblem.toStdString();
    }
}
} // namespace
