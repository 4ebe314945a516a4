// SPDX-License-Identifier: GPL-3.0-or-later
// The capture tool's "view" text and a DataScope window opened on the same
// capture file show the same timeline: every position of both rows, in text
// and in hexadecimal.

#include "capture_bytes.h"
#include "scope_window_fixture.h"

#include "datascope/data_scope_open.h"
#include "datascope/timeline_text.h"
#include "tools/cap/run_cap.h"

#include <QList>

namespace {

// Overlapping requests and answers, continuations, a record after
// everything, speed codes off the table and bytes without a glyph.
std::vector<TestRecord> MixedRecords()
{
    std::vector<TestRecord> records = {
        {true, 6, 1000, "ABCDE"},
        {false, 6, 1004, "xyz"},
        {false, 6, 1008, "uv"},
        {true, 6, 1030, "FGHIJ"},
        {false, 10, 5000, "later"},
        {true, 14, 5001, QByteArray("\x00\x7F\x80\xFF ~", 6)},
        {false, 99, 5002, QByteArray(70, 'q')},
    };
    std::uint32_t dwTime = 6000;
    for (int i = 0; i < 40; ++i) {
        dwTime += std::uint32_t((i * 29) % 17);
        const QByteArray data(1 + (i * 11) % 19, char('a' + i % 26));
        records.push_back({i % 2 == 0, std::uint8_t(i % 12), dwTime, data});
    }
    return records;
}

// The two hexadecimal digits printed for a position of a row, or two blanks.
QByteArray HexCell(const QByteArray& line, int nColumn)
{
    const int nStart = 3 + 3 * nColumn;
    QByteArray cell = line.mid(nStart, 2);
    return cell + QByteArray(2 - cell.size(), ' ');
}

class CCapViewWindowTest : public CScopeWindowTest {};

} // namespace

TEST_F(CCapViewWindowTest, TheToolPrintsThePositionsTheWindowHolds)
{
    const QString strPath = m_tempFolder.filePath(QStringLiteral("mixed.cap"));
    ASSERT_TRUE(WriteBytesToFile(strPath, CaptureBytes(MixedRecords())));
    m_prompter.AnswerOpen(strPath);
    CDataScopeView* pView = OpenCaptureFile(*m_pFrame);
    ASSERT_NE(pView, nullptr);
    const CTimelineModel& timeline = pView->Timeline();
    ASSERT_GT(timeline.Count(), 0);

    constexpr int kWidth = 32;
    const QStringList width = {QStringLiteral("--width"), QString::number(kWidth)};
    const CapRun text = RunCap(QStringList{QStringLiteral("view"), strPath} + width);
    ASSERT_EQ(text.nExitCode, 0) << text.err.constData();
    EXPECT_EQ(text.out, TimelineText(timeline, kWidth, false));
    const CapRun hex = RunCap(QStringList{QStringLiteral("view"), strPath, QStringLiteral("--hex")} + width);
    ASSERT_EQ(hex.nExitCode, 0) << hex.err.constData();
    EXPECT_EQ(hex.out, TimelineText(timeline, kWidth, true));

    // Row pairs up to the window's length, then the final line end.
    const QList<QByteArray> lines = hex.out.split('\n');
    ASSERT_EQ(lines.size(), 2 * ((timeline.Count() + kWidth - 1) / kWidth) + 1);
    EXPECT_TRUE(lines.back().isEmpty());
    for (int nPosition = 0; nPosition < timeline.Count(); ++nPosition) {
        for (ScopeDirection direction : {ScopeDirection::Tx, ScopeDirection::Rx}) {
            const int nLine = 2 * (nPosition / kWidth) + (direction == ScopeDirection::Rx ? 1 : 0);
            const QByteArray held = timeline.HasByte(direction, nPosition)
                                        ? QByteArray(1, char(timeline.ByteAt(direction, nPosition))).toHex().toUpper()
                                        : QByteArray("  ");
            ASSERT_EQ(HexCell(lines[nLine], nPosition % kWidth), held)
                << "position " << nPosition << (direction == ScopeDirection::Tx ? " Tx" : " Rx");
        }
    }
}
