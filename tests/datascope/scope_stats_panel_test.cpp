// SPDX-License-Identifier: GPL-3.0-or-later
// The Statistics panel of a DataScope window: docked in the window, it
// follows the records as they arrive, covers the selection, and its links
// bring the slowest answers into view.

#include "capture_bytes.h"
#include "scope_window_fixture.h"

#include "datascope/scope_histogram.h"
#include "datascope/scope_stats_panel.h"
#include "platform/ui/child_frame.h"
#include "res/command_ids.h"
#include "support/event_wait.h"

#include <QLabel>
#include <QMainWindow>
#include <QScrollBar>

namespace {
class CScopeStatsPanelTest : public CScopeWindowTest {
protected:
    void SetUp() override
    {
        CScopeWindowTest::SetUp();
        m_pView = OpenUnbound();
        ASSERT_NE(m_pView, nullptr);
        ASSERT_TRUE(m_pView->ResizeTimeline(1 << 16));
    }
    void Append(const TestRecord& r)
    {
        const QByteArray record = RecordBytes(r);
        m_pView->AppendRecord(RecordPointer(record), int(r.data.size()));
    }
    CDataScopeView* m_pView = nullptr;
};

TEST(ScopeHistogram, BarsSpanTheUsedBucketsWithHeightsInProportion)
{
    std::array<std::int64_t, kTurnaroundBuckets> counts{};
    EXPECT_TRUE(HistogramBars(counts, QRect(0, 0, 100, 50)).empty());
    counts[2] = 4; // 2-3 ms
    counts[5] = 1; // 16-31 ms
    const std::vector<HistogramBar> bars = HistogramBars(counts, QRect(0, 0, 100, 40));
    ASSERT_EQ(bars.size(), 4u); // buckets 2 .. 5, the empty ones between too
    EXPECT_EQ(bars[0].nBucket, 2);
    EXPECT_EQ(bars[0].rect.height(), 40);
    EXPECT_EQ(bars[0].rect.bottom(), 39);
    EXPECT_EQ(bars[1].rect.height(), 0);
    EXPECT_EQ(bars[3].rect.height(), 10);
    EXPECT_EQ(bars[3].rect.left(), 75);
}

TEST_F(CScopeStatsPanelTest, ThePanelFollowsTheRecordsCoversTheSelectionAndLinksToTheSlowestAnswers)
{
    // Answers after 4 and 250 ms; the second one is far down the timeline.
    Append({true, 6, 1000, "POLL"});
    Append({false, 6, 1004, "OK"});
    std::uint32_t dwTime = 2000;
    for (int i = 0; i < 150; ++i)
        Append({true, 6, dwTime += 1000, QByteArray(60, '.')});
    Append({false, 6, dwTime + 250, "LATE"});
    m_pView->verticalScrollBar()->setValue(0);
    ASSERT_TRUE(Execute(*m_pView, ID_SCOPE_STATISTICS));
    CScopeStatsPanel* pPanel = m_pView->StatisticsPanel();
    ASSERT_NE(pPanel, nullptr);
    EXPECT_TRUE(pPanel->isVisible());
    EXPECT_EQ(pPanel->windowTitle(), QStringLiteral("Statistics"));
    EXPECT_EQ(m_pView->GetParentFrame()->InnerWindow()->dockWidgetArea(pPanel), Qt::RightDockWidgetArea);
    EXPECT_TRUE(StateOf(*m_pView, ID_SCOPE_STATISTICS).bChecked);
    EXPECT_EQ(pPanel->Stats().nRecords, 153);
    EXPECT_EQ(pPanel->Stats().nAnswers, 3); // 4 ms, the first filler after 996 ms, 250 ms
    EXPECT_EQ(pPanel->Histogram()->Counts(), pPanel->Stats().histogram);
    EXPECT_TRUE(pPanel->Figures()->text().contains(QLatin1String("Timeline: 153 records")));

    // The slowest link names the first filler record; the second the late answer.
    ASSERT_EQ(pPanel->Stats().slowest.size(), 3u);
    const ScopeAnswer late = pPanel->Stats().slowest[1];
    EXPECT_EQ(late.dwMs, 250u);
    EXPECT_TRUE(pPanel->Slowest()->text().contains(QStringLiteral("Rx:%1").arg(late.nRef)));
    Q_EMIT pPanel->Slowest()->linkActivated(QStringLiteral("Rx:%1").arg(late.nRef));
    const int nLate = m_pView->Timeline().Count() - 4;
    EXPECT_EQ(m_pView->Selection().First(), nLate);
    EXPECT_EQ(m_pView->Selection().Last(), nLate + 3);
    EXPECT_GT(m_pView->verticalScrollBar()->value(), 0) << "scrolled to the late answer";
    // A link that names no record does nothing.
    Q_EMIT pPanel->Slowest()->linkActivated(QStringLiteral("Tx:99999"));
    EXPECT_EQ(m_pView->Selection().First(), nLate);

    // The selection is what the panel counts.
    ASSERT_TRUE(WaitUntil([&] { return pPanel->Stats().nRecords == 1; }));
    EXPECT_TRUE(pPanel->Figures()->text().contains(QLatin1String("Selection: 1 records")));
    m_pView->SelectRange(-1, -1);
    Append({true, 6, dwTime + 400, "NEXT"});
    ASSERT_TRUE(WaitUntil([&] { return pPanel->Stats().nRecords == 154; }));
    EXPECT_EQ(pPanel->Stats().nAnswers, 4);

    ASSERT_TRUE(Execute(*m_pView, ID_SCOPE_STATISTICS));
    EXPECT_FALSE(pPanel->isVisible());
    EXPECT_FALSE(StateOf(*m_pView, ID_SCOPE_STATISTICS).bChecked);
}
} // namespace
