// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/capture_bytes.h"
#include "datascope/timeline_model.h"
#include "run_cap.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Checks the two-line timeline that the view command draws, with Tx above Rx and one column for
// each position. The table cases write a few records to a capture, run the tool with the case's
// options and compare the whole output. The last test appends generated records to a
// CTimelineModel directly and then requires each printed cell to agree with that model, so the
// table pins down the layout by example and the model test checks it on a longer mix.
struct ViewCase {
    const char* name;
    std::vector<TestRecord> records;
    QStringList options;
    const char* expected;
};

// Google Test finds this overload by argument lookup and prints the case name in failures, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const ViewCase& c, std::ostream* os)
{
    *os << c.name;
}

class CCapViewTest : public ::testing::TestWithParam<ViewCase> {};

TEST_P(CCapViewTest, PrintsTheTimeline)
{
    const ViewCase& c = GetParam();
    QTemporaryDir dir;
    const QString strPath = dir.filePath(QStringLiteral("view.cap"));
    ASSERT_TRUE(WriteBytesToFile(strPath, CaptureBytes(c.records)));
    const CapRun run = RunCap(QStringList{QStringLiteral("view"), strPath} + c.options);
    EXPECT_EQ(run.nExitCode, 0) << run.err.constData();
    EXPECT_EQ(run.out, QByteArray(c.expected));
}

const QStringList kHex{QStringLiteral("--hex")};
QStringList Width(int n)
{
    return {QStringLiteral("--width"), QString::number(n)};
}

// Trailing blanks are cut, so an empty row is a bare "Tx" or "Rx". In
// width_wraps_and_last_pair_is_short the eight positions break into rows of 3, 3 and 2; x stands
// at position 5, the third column of the second pair. In the hex case each position takes three
// columns, so the 01 at position 3 follows nine blanks after the label and its space.
INSTANTIATE_TEST_SUITE_P(
    Timeline, CCapViewTest,
    ::testing::Values(
        ViewCase{"example", {{true, 6, 1000, "ABCDE"}, {false, 6, 1004, "xyz"}}, {}, "Tx ABCDE\nRx xyz\n"},
        ViewCase{
            "example_later_answer", {{true, 6, 1000, "ABCDE"}, {false, 6, 1030, "xyz"}}, {}, "Tx ABCDE\nRx      xyz\n"},
        ViewCase{"continuation_past_other",
                 {{true, 6, 1000, "AB"}, {false, 6, 1001, "0123456789"}, {true, 6, 1005, "CD"}},
                 {},
                 "Tx ABCD\nRx 0123456789\n"},
        ViewCase{"overlap_k_back",
                 {{true, 6, 1000, "ABCDEFGHIJKLMNOPQRST"}, {false, 6, 1000, "xyz"}},
                 {},
                 "Tx ABCDEFGHIJKLMNOPQRST\nRx         xyz\n"},
        ViewCase{"after_everything",
                 {{true, 6, 1000, "AB"}, {false, 6, 1001, "0123"}, {true, 6, 9000, "CD"}},
                 {},
                 "Tx AB  CD\nRx 0123\n"},
        // Code 14 keeps the 66,667 us of code 0: "FG" 100 ms after "ABCDE"
        // is within 2 character times + 10 ms and continues the Tx burst
        // under the Rx byte (at a table speed such as 9600 bit/s it would
        // start after everything).
        ViewCase{"speed_code_above_eleven",
                 {{true, 0, 1000, "ABCDE"}, {false, 14, 1077, "x"}, {true, 14, 1100, "FG"}},
                 {},
                 "Tx ABCDEFG\nRx      x\n"},
        ViewCase{"width_wraps_and_last_pair_is_short",
                 {{true, 6, 1000, "ABCDE"}, {false, 6, 1030, "xyz"}},
                 Width(3),
                 "Tx ABC\nRx\nTx DE\nRx   x\nTx\nRx yz\n"},
        ViewCase{"hex", {{true, 6, 1000, "AB\n"}, {false, 6, 1030, "\x01"}}, kHex, "Tx 41 42 0A\nRx          01\n"},
        ViewCase{"hex_width",
                 {{true, 6, 1000, "ABCDE"}, {false, 6, 1004, "xyz"}},
                 kHex + Width(2),
                 "Tx 41 42\nRx 78 79\nTx 43 44\nRx 7A\nTx 45\nRx\n"},
        ViewCase{"glyphs", {{true, 6, 1000, QByteArray("\x00\x7F\x80\xFF ~", 6)}}, {}, "Tx .... ~\nRx\n"},
        ViewCase{"empty", {}, {}, ""}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

// The printed cells stand exactly where the model holds bytes after the
// records went through it live.
TEST(CapViewModel, TextMatchesTheModelPositions)
{
    std::vector<TestRecord> records;
    std::uint32_t dwTime = 100;
    for (int i = 0; i < 120; ++i) {
        // The gaps run from 0 to 16 ms and the lengths from 1 to 19 bytes, which mixes overlaps,
        // continuations and pauses. The data is capital letters only, so a blank cell can only
        // mean that no byte is there.
        dwTime += std::uint32_t((i * 29) % 17);
        records.push_back({i % 2 == 0, 7, dwTime, QByteArray(1 + (i * 11) % 19, char('A' + i % 26))});
    }
    CTimelineModel model;
    ASSERT_TRUE(model.ResizeTimeline(CTimelineModel::kLiveCapacity));
    for (const TestRecord& r : records) {
        const QByteArray bytes = RecordBytes(r);
        model.AppendRecord(RecordPointer(bytes), int(r.data.size()));
    }
    QTemporaryDir dir;
    const QString strPath = dir.filePath(QStringLiteral("live.cap"));
    ASSERT_TRUE(WriteBytesToFile(strPath, CaptureBytes(records)));
    constexpr int kWidth = 50;
    const CapRun run = RunCap({QStringLiteral("view"), strPath, QStringLiteral("--width"), QString::number(kWidth)});
    ASSERT_EQ(run.nExitCode, 0) << run.err.constData();
    const QList<QByteArray> lines = run.out.split('\n');
    // Each started row of 50 positions gives two lines, and the final line end adds one empty
    // piece to the split. A count of 101 would give 3 rows and 7 pieces.
    ASSERT_EQ(lines.size(), 2 * ((model.Count() + kWidth - 1) / kWidth) + 1);
    for (int nPosition = 0; nPosition < model.Count(); ++nPosition) {
        for (ScopeDirection direction : {ScopeDirection::Tx, ScopeDirection::Rx}) {
            // Position 120, for example, is in row 2, so its Tx line is 4, its Rx line is 5 and
            // its column is 3 + 20 = 23, after the label and a space.
            const QByteArray& line = lines[2 * (nPosition / kWidth) + (direction == ScopeDirection::Rx ? 1 : 0)];
            const int nColumn = 3 + nPosition % kWidth;
            // A line may end before this column because trailing blanks are cut; that reads as a
            // blank.
            const char cPrinted = nColumn < line.size() ? line[nColumn] : ' ';
            const char cHeld = model.HasByte(direction, nPosition) ? char(model.ByteAt(direction, nPosition)) : ' ';
            ASSERT_EQ(cPrinted, cHeld) << nPosition;
        }
    }
}
} // namespace
