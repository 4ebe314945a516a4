// SPDX-License-Identifier: GPL-3.0-or-later
// The DataScope's tools on real widgets: the time tooltip and column,
// selecting and copying, the find bar, and repaints joined per frame.

#include "capture_bytes.h"
#include "scope_window_fixture.h"

#include "datascope/data_scope_open.h"
#include "datascope/scope_find_bar.h"
#include "datascope/timeline_text.h"
#include "platform/ui/child_frame.h"
#include "res/command_ids.h"
#include "support/event_wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPaintEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

namespace {

class CScopeToolsTest : public CScopeWindowTest {
protected:
    void SetUp() override
    {
        CScopeWindowTest::SetUp();
        m_pView = OpenUnbound();
        ASSERT_NE(m_pView, nullptr);
        ASSERT_TRUE(m_pView->ResizeTimeline(1 << 16));
        PumpEvents(20);
    }

    void Append(const TestRecord& r)
    {
        const QByteArray record = RecordBytes(r);
        m_pView->AppendRecord(RecordPointer(record), int(r.data.size()));
    }

    // The middle of a position's cell in the first rows (no scrolling).
    QPoint CellCentre(int nPosition, bool bRx) const
    {
        const ScopeMetrics& m = m_pView->Metrics();
        const int nPerRow = CellsPerRow(m, m_pView->viewport()->width());
        const CellOrigin origin = CellOriginOf(m, nPerRow, nPosition, bRx);
        return {origin.nX + m.nCellWidth / 2, int(origin.nY) + m.nRowHeight / 2};
    }

    CScopeFindBar* FindBar() const { return m_pView->FindBar(); }
    void Type(const QString& strText, Qt::KeyboardModifiers modifiers = {})
    {
        FindBar()->Edit()->setText(strText);
        QTest::keyClick(FindBar()->Edit(), Qt::Key_Return, modifiers);
    }

    CDataScopeView* m_pView = nullptr;
};

// Records the regions the viewport paints.
class CPaintCounter : public QObject {
public:
    int m_nPaints = 0;
    QRegion m_painted;
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint) {
            ++m_nPaints;
            m_painted += static_cast<QPaintEvent*>(pEvent)->region();
        }
        return false;
    }
};

} // namespace

TEST_F(CScopeToolsTest, TheTooltipTellsDirectionPositionTimeAndTheAnswerTime)
{
    Append({true, 6, 1000, "ABCDE"});
    Append({false, 6, 1004, "xyz"}); // under the request, 4 ms after it
    struct Case {
        int nPosition;
        bool bRx;
        const char* expected; // empty: no tooltip
    };
    const Case cases[] = {
        {1, false, "Tx, position 1\nDevice time 1000 ms\nNo Rx record before it"},
        {2, true, "Rx, position 2\nDevice time 1004 ms\n4 ms after the last Tx record"},
        {3, true, ""},  // no Rx byte there
        {9, false, ""}, // beyond the timeline
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nPosition);
        EXPECT_EQ(m_pView->ToolTipTextAt(CellCentre(c.nPosition, c.bRx)), QString::fromLatin1(c.expected));
    }
    // Hovering shows it.
    const QPoint point = CellCentre(2, true);
    QHelpEvent help(QEvent::ToolTip, point, m_pView->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(m_pView->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QString::fromLatin1(cases[1].expected));
    QToolTip::hideText();
}

TEST_F(CScopeToolsTest, TheTimeColumnMovesTheCellsAndWritesTheFirstRecordsTimeOfEachRowPair)
{
    const int x0 = m_pView->Metrics().nX0;
    EXPECT_FALSE(m_pView->IsTimeColumn());
    const int nPerRow = CellsPerRow(m_pView->Metrics(), m_pView->viewport()->width());
    Append({true, 6, 1000, QByteArray(nPerRow + 3, 'a')}); // row pair 0; spills into row pair 1
    Append({false, 6, 9000, "b"});                         // starts in row pair 1
    ASSERT_TRUE(Execute(*m_pView, ID_SCOPE_TIME));
    EXPECT_TRUE(m_pView->IsTimeColumn());
    EXPECT_TRUE(StateOf(*m_pView, ID_SCOPE_TIME).bChecked);
    const ScopeMetrics& m = m_pView->Metrics();
    EXPECT_GT(m.nX0, x0);
    EXPECT_EQ(m.nX0 - x0, m.nTimeWidth);
    const QImage timed = Render(*m_pView);
    // Row pairs 0 and 1 each have a record starting in them and show a
    // time; row pair 2 has none and shows only its background there.
    ASSERT_GT(m_pView->viewport()->height(), 3 * m.nPairHeight);
    for (int nPair = 0; nPair < 3; ++nPair) {
        SCOPED_TRACE(nPair);
        const QRect column(2, nPair * m.nPairHeight + 2, m.nTimeWidth - 4, m.nRowHeight - 2);
        bool bInk = false;
        for (int y = column.top(); y <= column.bottom(); ++y) {
            for (int x = column.left(); x <= column.right(); ++x)
                bInk = bInk || timed.pixelColor(x, y) != timed.pixelColor(1, y);
        }
        EXPECT_EQ(bInk, nPair < 2);
    }
    // The tooltip follows the moved cells.
    EXPECT_TRUE(m_pView->ToolTipTextAt(CellCentre(0, false)).startsWith(QStringLiteral("Tx, position 0")));
    ASSERT_TRUE(Execute(*m_pView, ID_SCOPE_TIME));
    EXPECT_EQ(m_pView->Metrics().nX0, x0);
}

TEST_F(CScopeToolsTest, DraggingSelectsAndCopiesAsRowsOrHexAndSelectAllTakesEverything)
{
    Append({true, 6, 1000, "ABCDE"});
    Append({false, 6, 1004, "xyz"});
    EXPECT_FALSE(StateOf(*m_pView, ID_EDIT_COPY).bEnabled);
    QTest::mousePress(m_pView->viewport(), Qt::LeftButton, {}, CellCentre(1, false));
    QMouseEvent move(QEvent::MouseMove, QPointF(CellCentre(3, true)),
                     QPointF(m_pView->viewport()->mapToGlobal(CellCentre(3, true))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(m_pView->viewport(), &move);
    QTest::mouseRelease(m_pView->viewport(), Qt::LeftButton, {}, CellCentre(3, true));
    EXPECT_EQ(m_pView->Selection().First(), 1);
    EXPECT_EQ(m_pView->Selection().Last(), 3);
    EXPECT_TRUE(StateOf(*m_pView, ID_EDIT_COPY).bEnabled);

    QClipboard* pClipboard = QGuiApplication::clipboard();
    QTest::keyClick(m_pView, Qt::Key_C, Qt::ControlModifier);
    // The row keeps its screen column: position 0 stays as a blank.
    EXPECT_EQ(pClipboard->text(), QStringLiteral("Tx  BCD\nRx  yz\n"));
    ASSERT_TRUE(Execute(*m_pView, ID_SCOPE_COPY_HEX));
    EXPECT_EQ(pClipboard->text(), QStringLiteral("Tx: 42 43 44\nRx: 79 7A\n"));

    QTest::keyClick(m_pView, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(m_pView->Selection().First(), 0);
    EXPECT_EQ(m_pView->Selection().Last(), 4);
    ASSERT_TRUE(Execute(*m_pView, ID_EDIT_COPY));
    EXPECT_EQ(pClipboard->text(), QStringLiteral("Tx ABCDE\nRx xyz\n"));

    // A click beside the cells drops the selection; Clear drops it too.
    QTest::mouseClick(m_pView->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(m_pView->Selection().First(), -1);
    QTest::keyClick(m_pView, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(Execute(*m_pView, ID_SCOPE_CLEAR));
    EXPECT_EQ(m_pView->Selection().First(), -1);
}

TEST_F(CScopeToolsTest, TheFindBarGoesToEachMatchScrollsItIntoViewAndSaysWhenThereIsNone)
{
    // Many rows of filler, "OK" answers at the start and far down.
    Append({true, 6, 1000, "AT"});
    Append({false, 6, 1004, "OK"});
    std::uint32_t dwTime = 2000;
    for (int i = 0; i < 200; ++i)
        Append({true, 6, dwTime += 1000, QByteArray(60, '.')});
    Append({false, 6, dwTime += 1000, "OK"});
    const int nFarOk = m_pView->Timeline().Count() - 2;
    m_pView->verticalScrollBar()->setValue(0);

    QTest::keyClick(m_pView, Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(FindBar(), nullptr);
    EXPECT_TRUE(FindBar()->isVisible());
    EXPECT_TRUE(FindBar()->Edit()->hasFocus());
    auto expectMatch = [&](int nFirst, ScopeDirection direction) {
        EXPECT_TRUE(m_pView->Selection().Match().bFound);
        EXPECT_EQ(m_pView->Selection().Match().nFirst, nFirst);
        EXPECT_EQ(m_pView->Selection().Match().direction, direction);
        EXPECT_TRUE(FindBar()->Status().isEmpty());
    };
    Type(QStringLiteral("OK"));
    expectMatch(0, ScopeDirection::Rx);
    Type(QStringLiteral("OK"));
    expectMatch(nFarOk, ScopeDirection::Rx);
    // Scrolled so that the far match's row pair is on the screen.
    const ScopeMetrics& m = m_pView->Metrics();
    const int nRowTop = nFarOk / CellsPerRow(m, m_pView->viewport()->width()) * m.nPairHeight;
    const int y = m_pView->verticalScrollBar()->value();
    EXPECT_GE(nRowTop, y);
    EXPECT_LE(nRowTop + m.nPairHeight, y + m_pView->viewport()->height());
    Type(QStringLiteral("OK"), Qt::ShiftModifier);
    expectMatch(0, ScopeDirection::Rx);

    // Hex bytes in one direction only.
    FindBar()->findChild<QComboBox*>(QStringLiteral("findDirection"))->setCurrentIndex(1); // Tx
    FindBar()->findChild<QCheckBox*>(QStringLiteral("findHex"))->setChecked(true);
    Type(QStringLiteral("41 54"));
    expectMatch(0, ScopeDirection::Tx);
    Type(QStringLiteral("4F 4B"));
    EXPECT_FALSE(m_pView->Selection().Match().bFound);
    EXPECT_EQ(FindBar()->Status(), QStringLiteral("no match"));
    Type(QStringLiteral("4F 4"));
    EXPECT_EQ(FindBar()->Status(), QStringLiteral("hex bytes take two digits each"));

    QTest::keyClick(FindBar()->Edit(), Qt::Key_Escape);
    EXPECT_FALSE(FindBar()->isVisible());
}

// A record after a quiet frame is painted at once, in the same pass of the
// event loop; records that come sooner are painted together, once.
TEST_F(CScopeToolsTest, RecordsWithinAFrameArePaintedTogetherOnce)
{
    m_templates.At(2)->SetFactories(DataScopeTemplateFactories(m_prompter, ScopeOptions{1 << 16, 20, 30, 400}));
    m_pView = OpenUnbound();
    ASSERT_NE(m_pView, nullptr);
    PumpEvents(50);
    const ScopeMetrics& m = m_pView->Metrics();
    const int nPerRow = CellsPerRow(m, m_pView->viewport()->width());
    auto painted = [&](const CPaintCounter& counter, int nPosition, bool bRx) {
        const CellOrigin origin = CellOriginOf(m, nPerRow, nPosition, bRx);
        return counter.m_painted.contains(QPoint(origin.nX + 2, int(origin.nY) + 4));
    };
    {
        CPaintCounter first;
        m_pView->viewport()->installEventFilter(&first);
        Append({true, 6, 1000, "first"});
        PumpEvents(20);
        m_pView->viewport()->removeEventFilter(&first);
        EXPECT_EQ(first.m_nPaints, 1) << "not painted at once";
        EXPECT_TRUE(painted(first, 0, false));
    }
    CPaintCounter counter;
    m_pView->viewport()->installEventFilter(&counter);
    Append({false, 6, 1004, "second"});
    PumpEvents(20);
    Append({true, 6, 1100, "third"});
    PumpEvents(20);
    EXPECT_EQ(counter.m_nPaints, 0) << "painted before the frame was due";
    ASSERT_TRUE(WaitUntil([&] { return counter.m_nPaints > 0; }));
    PumpEvents(50);
    m_pView->viewport()->removeEventFilter(&counter);
    EXPECT_EQ(counter.m_nPaints, 1);
    EXPECT_TRUE(painted(counter, 0, true));
    EXPECT_TRUE(painted(counter, 6, false));
}

// A view that follows fast data scrolls with nearly every record; it stands
// at the follow position once the pass ends and is repainted whole, once per
// pace: at once for the first record after a quiet pace, and the records
// that come within the pace together, with the next record that is due.
TEST_F(CScopeToolsTest, AFollowingViewIsRepaintedWholeOncePerPace)
{
    m_templates.At(2)->SetFactories(DataScopeTemplateFactories(m_prompter, ScopeOptions{1 << 16, 20, 30, 250}));
    m_pView = OpenUnbound();
    ASSERT_NE(m_pView, nullptr);
    PumpEvents(50);
    std::uint32_t dwTime = 1000;
    auto appendRows = [&](int nRows) {
        const int nPerRow = CellsPerRow(m_pView->Metrics(), m_pView->viewport()->width());
        for (int i = 0; i < nRows; ++i) {
            Append({true, 6, dwTime += 1000, QByteArray(nPerRow, 'f')});
            if (i % 8 == 0)
                PumpEvents(5);
        }
    };
    // Until the scroll bar has appeared (a resize, which repaints at once),
    // the repaint on its way has come (four paces at the latest, as the rows
    // turned pages) and another pace has passed.
    appendRows(40);
    PumpEvents(1300);
    CPaintCounter counter;
    m_pView->viewport()->installEventFilter(&counter);
    appendRows(3);
    PumpEvents(5);
    QScrollBar* pBar = m_pView->verticalScrollBar();
    EXPECT_GT(pBar->value(), 0);
    EXPECT_EQ(pBar->value(), pBar->maximum()) << "not at the follow position";
    EXPECT_EQ(counter.m_nPaints, 1) << "the first record after a quiet pace is not painted at once";
    EXPECT_TRUE(counter.m_painted.contains(m_pView->viewport()->rect()));
    PumpEvents(150);
    EXPECT_EQ(counter.m_nPaints, 1) << "painted before the pace was due";
    PumpEvents(150);
    appendRows(1);
    PumpEvents(20);
    m_pView->viewport()->removeEventFilter(&counter);
    EXPECT_EQ(counter.m_nPaints, 2);
}

// The filter leaves one direction's bytes unpainted; Go To selects and shows
// a position or a device time, and says when there is none.
TEST_F(CScopeToolsTest, TheFilterAndGoTo)
{
    Append({true, 6, 1000, "AT"});
    Append({false, 6, 1004, "OK"});
    std::uint32_t dwTime = 2000;
    for (int i = 0; i < 200; ++i)
        Append({true, 6, dwTime += 1000, QByteArray(60, '.')});
    PumpEvents(20);
    m_pView->verticalScrollBar()->setValue(0);
    const QImage both = Render(*m_pView);
    ASSERT_TRUE(Execute(*m_pView, ID_SCOPE_FILTER_RX));
    EXPECT_TRUE(StateOf(*m_pView, ID_SCOPE_FILTER_RX).bChecked);
    EXPECT_FALSE(StateOf(*m_pView, ID_SCOPE_FILTER_BOTH).bChecked);
    const QImage rxOnly = Render(*m_pView);
    ASSERT_TRUE(Execute(*m_pView, ID_SCOPE_FILTER_TX));
    const QImage txOnly = Render(*m_pView);
    ASSERT_TRUE(Execute(*m_pView, ID_SCOPE_FILTER_BOTH));
    EXPECT_EQ(Render(*m_pView), both);
    EXPECT_NE(rxOnly, both);
    EXPECT_NE(txOnly, both);
    EXPECT_NE(rxOnly, txOnly);
    // The Tx cell of position 0 ("A") is blank in the Rx-only picture only.
    const QPoint a = CellCentre(0, false);
    const ScopeMetrics& m = m_pView->Metrics();
    const QRect cell(a - QPoint(m.nCellWidth / 2, m.nRowHeight / 2), QSize(m.nCellWidth, m.nRowHeight));
    EXPECT_NE(rxOnly.copy(cell), both.copy(cell));
    EXPECT_EQ(txOnly.copy(cell), both.copy(cell));

    const int nLast = m_pView->Timeline().Count() - 1;
    m_prompter.AnswerText(QString::number(nLast));
    ASSERT_TRUE(Execute(*m_pView, ID_SCOPE_GOTO));
    EXPECT_EQ(m_pView->Selection().First(), nLast);
    EXPECT_GT(m_pView->verticalScrollBar()->value(), 0);
    m_prompter.AnswerText(QStringLiteral("1004 ms"));
    ASSERT_TRUE(Execute(*m_pView, ID_SCOPE_GOTO));
    EXPECT_EQ(m_pView->Selection().First(), 0);
    EXPECT_EQ(m_pView->Selection().Last(), 1);
    m_prompter.AnswerText(QStringLiteral("1005 ms"));
    ASSERT_TRUE(Execute(*m_pView, ID_SCOPE_GOTO));
    const QStringList messages = m_prompter.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QLatin1String("1005 ms"))) << messages[0].toStdString();
    EXPECT_EQ(m_pView->Selection().First(), 0) << "the selection stays";
}
