// SPDX-License-Identifier: GPL-3.0-or-later
// Following the newest data, and the user's scrolling that stops it.

#include "capture_bytes.h"
#include "scope_window_fixture.h"

#include "datascope/data_scope_open.h"
#include "datascope/scope_scrolling.h"
#include "platform/ui/child_frame.h"
#include "res/command_ids.h"
#include "support/event_wait.h"

#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <functional>

namespace {
class CScopeScrollTest : public CScopeWindowTest {
protected:
    void SetUp() override
    {
        CScopeWindowTest::SetUp();
        m_pView = OpenUnbound();
        ASSERT_NE(m_pView, nullptr);
        DrainEvents();
    }

    int PerRow() const { return CellsPerRow(m_pView->Metrics(), m_pView->viewport()->width()); }

    // Records of one direction far apart in time: each starts after
    // everything, and every row shows other glyphs.
    void AppendRows(int nRows)
    {
        for (int i = 0; i < nRows; ++i) {
            QByteArray data(PerRow(), '\0');
            for (int j = 0; j < data.size(); ++j)
                data[j] = char(0x21 + (m_nRecords * 7 + j) % 94);
            m_rowTimes.push_back(m_dwTime += 1000);
            Append(true, m_dwTime, data);
        }
        EndPass();
    }

    void Append(bool bTx, std::uint32_t dwTime, const QByteArray& data)
    {
        ++m_nRecords;
        const QByteArray record = RecordBytes({bTx, 6, dwTime, data});
        m_pView->AppendRecord(RecordPointer(record), int(data.size()));
    }

    // A widget's pixels as the window's surface holds them.
    static QImage OnScreen(QWidget& widget)
    {
        QWidget* pWindow = widget.window();
        const QPoint origin = widget.mapTo(pWindow, QPoint(0, 0));
        return pWindow->screen()
            ->grabWindow(pWindow->winId(), origin.x(), origin.y(), widget.width(), widget.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The viewport on screen against what a full repaint draws.
    bool ScreenShowsTheFullPicture() const
    {
        const QImage screen = OnScreen(*m_pView->viewport());
        return !screen.isNull() && screen == Render(*m_pView);
    }
    // The scroll bar on screen against the bar drawn afresh (true while it is hidden).
    bool ScreenShowsTheBarAsItIs() const
    {
        if (!Bar()->isVisible())
            return true;
        const QImage screen = OnScreen(*Bar());
        return !screen.isNull() && screen == Bar()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    struct Change {
        const char* szName;
        std::function<void()> act;
    };
    void Resize(int dx, int dy)
    {
        QWidget* pFrame = m_pView->GetParentFrame();
        pFrame->resize(pFrame->width() + dx, pFrame->height() + dy);
    }
    void FollowAgain()
    {
        for (int i = 0; i < 200 && m_pView->IsUserScroll(); ++i)
            QTest::keyClick(m_pView, Qt::Key_PageDown);
    }
    // Makes each change, then brings rows in passes faster than the view
    // repaints; the screen check holds after both, and the view stands at
    // the end exactly while it follows.
    void CheckAfterEveryChange(std::initializer_list<Change> changes, int nRowsPerPass,
                               const std::function<bool()>& screenIsRight)
    {
        for (const Change& change : changes) {
            SCOPED_TRACE(change.szName);
            change.act();
            EndPass();
            EXPECT_EVENTUALLY(screenIsRight());
            for (int k = 0; k < 3; ++k) {
                AppendRows(nRowsPerPass + k);
                QCoreApplication::processEvents();
            }
            EXPECT_EVENTUALLY(screenIsRight());
            EXPECT_EQ(AtFollowPosition(), !m_pView->IsUserScroll());
        }
    }

    // What the rest of the event loop's pass brings: a following view moves
    // once per pass.
    void EndPass() { QCoreApplication::sendPostedEvents(m_pView, QEvent::MetaCall); }

    QScrollBar* Bar() const { return m_pView->verticalScrollBar(); }
    bool AtFollowPosition() const { return Bar()->value() == Bar()->maximum() && Bar()->maximum() > 0; }

    void Key(Qt::Key key) { QTest::keyClick(m_pView, key); }

    QRect ThumbRect() const
    {
        QStyleOptionSlider option;
        option.initFrom(Bar());
        option.orientation = Qt::Vertical;
        option.minimum = Bar()->minimum();
        option.maximum = Bar()->maximum();
        option.sliderPosition = Bar()->sliderPosition();
        option.sliderValue = Bar()->value();
        option.pageStep = Bar()->pageStep();
        option.singleStep = Bar()->singleStep();
        option.upsideDown = false;
        return Bar()->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, Bar());
    }

    CDataScopeView* m_pView = nullptr;
    std::uint32_t m_dwTime = 0;
    int m_nRecords = 0;
    std::vector<std::uint32_t> m_rowTimes;
};
} // namespace

TEST_F(CScopeScrollTest, NoScrollRangeUntilTheContentOutgrowsTheWindow)
{
    AppendRows(2);
    EXPECT_EQ(Bar()->maximum(), 0);
    EXPECT_EQ(m_pView->ScrollTotal(), 0);
    AppendRows(20);
    EXPECT_EQ(m_pView->ScrollTotal(), m_pView->ContentHeight() + m_pView->Metrics().nPairHeight);
    EXPECT_TRUE(AtFollowPosition());
}

TEST_F(CScopeScrollTest, KeysUpStopFollowingAndDownAtTheEndResumesIt)
{
    AppendRows(30);
    ASSERT_TRUE(AtFollowPosition());
    for (Qt::Key up : {Qt::Key_Up, Qt::Key_PageUp}) {
        SCOPED_TRACE(int(up));
        Key(up);
        EXPECT_TRUE(m_pView->IsUserScroll());
        const int y = Bar()->value();
        EXPECT_LT(y, Bar()->maximum());
        AppendRows(3);
        EXPECT_EQ(Bar()->value(), y) << "new data moved the view while the user scrolls";
        // Down steps while far from the end, then follows again at the end.
        Key(Qt::Key_End);
        EXPECT_EQ(Bar()->value(), y);
        for (int i = 0; i < 100 && m_pView->IsUserScroll(); ++i)
            Key(up == Qt::Key_Up ? Qt::Key_Down : Qt::Key_PageDown);
        EXPECT_FALSE(m_pView->IsUserScroll());
        EXPECT_TRUE(AtFollowPosition());
        AppendRows(3);
        EXPECT_TRUE(AtFollowPosition());
    }
}

TEST_F(CScopeScrollTest, TheEndOfAScrollBarActionResumesFollowing)
{
    AppendRows(30);
    DrainEvents(); // the scroll bar shows
    ASSERT_TRUE(Bar()->isVisible());
    const QPoint upArrow(Bar()->width() / 2, 3);
    QTest::mousePress(Bar(), Qt::LeftButton, {}, upArrow);
    EXPECT_TRUE(m_pView->IsUserScroll());
    const int y = Bar()->value();
    EXPECT_LT(y, Bar()->maximum());
    AppendRows(2);
    EXPECT_EQ(Bar()->value(), y);
    QTest::mouseRelease(Bar(), Qt::LeftButton, {}, upArrow);
    EXPECT_FALSE(m_pView->IsUserScroll());
    AppendRows(1);
    EXPECT_TRUE(AtFollowPosition());
}

TEST_F(CScopeScrollTest, TheWheelStopsFollowingUpwardsAndResumesAtTheEnd)
{
    AppendRows(30);
    auto wheel = [&](int nDelta) {
        QWheelEvent event(QPointF(50, 50), m_pView->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, nDelta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_pView->viewport(), &event);
    };
    wheel(120);
    EXPECT_TRUE(m_pView->IsUserScroll());
    const int y = Bar()->value();
    AppendRows(1);
    EXPECT_EQ(Bar()->value(), y);
    for (int i = 0; i < 50 && m_pView->IsUserScroll(); ++i)
        wheel(-120);
    EXPECT_FALSE(m_pView->IsUserScroll());
    AppendRows(1);
    EXPECT_TRUE(AtFollowPosition());
}

TEST_F(CScopeScrollTest, DraggingTheThumbReachesPositionsBeyond32767Pixels)
{
    AppendRows(3000); // 3000 row pairs of 41 pixels
    DrainEvents();
    ASSERT_GT(Bar()->maximum(), 100000);
    const QRect thumb = ThumbRect();
    ASSERT_TRUE(thumb.isValid());
    // From the end up to about the middle.
    QTest::mousePress(Bar(), Qt::LeftButton, {}, thumb.center());
    const QPoint middle(thumb.center().x(), Bar()->height() / 2);
    QMouseEvent move(QEvent::MouseMove, QPointF(middle), Bar()->mapToGlobal(QPointF(middle)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Bar(), &move);
    EXPECT_TRUE(m_pView->IsUserScroll());
    const int y = Bar()->value();
    EXPECT_GT(y, 40000);
    EXPECT_LT(y, Bar()->maximum() - 20000);
    QTest::mouseRelease(Bar(), Qt::LeftButton, {}, middle);
    EXPECT_EQ(Bar()->value(), y);
    EXPECT_FALSE(m_pView->IsUserScroll());
}

// A following view sets its range and value with every record; the bar is
// repainted only when its thumb or ends look different.
TEST_F(CScopeScrollTest, TheScrollBarRepaintsOnlyWhenItsPictureChanges)
{
    struct CPaintCount : QObject {
        int m_n = 0;
        bool eventFilter(QObject*, QEvent* pEvent) override
        {
            m_n += pEvent->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } paints;
    AppendRows(30);
    DrainEvents(); // the scroll bar shows
    Bar()->installEventFilter(&paints);
    AppendRows(30); // the thumb shrinks
    DrainEvents();
    EXPECT_GT(paints.m_n, 0);
    AppendRows(3000); // the thumb is as small as it gets, at the end
    DrainEvents();
    paints.m_n = 0;
    AppendRows(20);
    DrainEvents();
    EXPECT_TRUE(AtFollowPosition());
    EXPECT_EQ(paints.m_n, 0) << "repainted a bar that looks the same";
    Key(Qt::Key_PageUp);
    DrainEvents();
    EXPECT_GT(paints.m_n, 0) << "the thumb moved up and the bar was not repainted";
    Bar()->removeEventFilter(&paints);
}

TEST_F(CScopeScrollTest, StopAndClearSetTheScrollRange)
{
    AppendRows(30);
    Key(Qt::Key_PageUp);
    ASSERT_TRUE(m_pView->IsUserScroll());
    m_pView->Stop();
    EXPECT_EQ(m_pView->ScrollTotal(), m_pView->ContentHeight() + m_pView->Metrics().nPairHeight);
    EXPECT_TRUE(AtFollowPosition());
    EXPECT_TRUE(m_pView->IsUserScroll()) << "Stop leaves the user's scrolling alone";

    ASSERT_TRUE(Execute(*m_pView, ID_SCOPE_CLEAR));
    EXPECT_EQ(m_pView->Timeline().Count(), 0);
    EXPECT_EQ(m_pView->ContentHeight(), 0);
    EXPECT_EQ(Bar()->maximum(), 0);
    EXPECT_EQ(Bar()->value(), 0);
    EXPECT_FALSE(m_pView->IsUserScroll());
}

TEST_F(CScopeScrollTest, AWiderWindowKeepsTheRangeAndShowsTheLastRows)
{
    AppendRows(40);
    Key(Qt::Key_PageUp);
    m_pView->GetParentFrame()->resize(m_pView->GetParentFrame()->width() * 3, m_pView->GetParentFrame()->height());
    DrainEvents();
    const int nTotal = m_pView->ScrollTotal();
    EXPECT_GT(nTotal, m_pView->ContentHeight() + m_pView->Metrics().nPairHeight);
    Key(Qt::Key_Down);
    EXPECT_EQ(m_pView->ScrollTotal(), nTotal);
    // Scrolled to the row pair just past the shorter content, the paint
    // starts two rows earlier and shows the last rows.
    const ScopeMetrics& m = m_pView->Metrics();
    const int nPerRow = CellsPerRow(m, m_pView->viewport()->width());
    const int nPastEnd = m_pView->Timeline().Count() / nPerRow + 1;
    ASSERT_LE(nPastEnd * m.nPairHeight, Bar()->maximum());
    Bar()->setValue(nPastEnd * m.nPairHeight);
    const QImage image = Render(*m_pView);
    bool bInk = false;
    for (int x = m.nX0; x < m.nX0 + m.nCellWidth; ++x) {
        for (int y = 2; y < m.nRowHeight; ++y)
            bInk = bInk || image.pixelColor(x, y) != QColor(0, 0, 0);
    }
    EXPECT_TRUE(bInk);
}

// A record that fills the live timeline empties it first, and the view is
// then cleared as Clear clears it: no range left over, back at the top,
// following again, the new bytes drawn in the first cells.
TEST_F(CScopeScrollTest, ARecordThatFillsTheTimelineClearsTheViewFirst)
{
    for (bool bUserScroll : {false, true}) {
        SCOPED_TRACE(bUserScroll);
        const int nPerRow = CellsPerRow(m_pView->Metrics(), m_pView->viewport()->width());
        const int nCapacity = 31 * nPerRow;
        m_templates.At(2)->SetFactories(DataScopeTemplateFactories(m_prompter, ScopeOptions{nCapacity, 20, 30}));
        m_pView = OpenUnbound();
        ASSERT_NE(m_pView, nullptr);
        DrainEvents();
        AppendRows(30);
        ASSERT_TRUE(AtFollowPosition());
        if (bUserScroll)
            Key(Qt::Key_PageUp);
        ASSERT_EQ(m_pView->IsUserScroll(), bUserScroll);

        const QByteArray record = RecordBytes({false, 6, m_dwTime += 1000, QByteArray(2 * nPerRow, 'n')});
        m_pView->AppendRecord(RecordPointer(record), 2 * nPerRow);
        ASSERT_EQ(m_pView->Timeline().Count(), 2 * nPerRow);
        EXPECT_FALSE(m_pView->IsUserScroll());
        EXPECT_EQ(Bar()->value(), 0);
        EXPECT_EQ(Bar()->maximum(), 0);
        EXPECT_EQ(m_pView->ScrollTotal(), 0);
        DrainEvents();
        const ScopeMetrics& m = m_pView->Metrics();
        const QImage image = Render(*m_pView);
        bool bInk = false;
        for (int x = m.nX0; x < m.nX0 + m.nCellWidth; ++x) {
            for (int y = m.nRowHeight + 2; y < m.nPairHeight; ++y)
                bInk = bInk || image.pixelColor(x, y) != QColor(0, 0, 0);
        }
        EXPECT_TRUE(bInk) << "the new record is not drawn at the top";
    }
}

// A replayed capture ends where the live window stood, also after the
// scroll bar has appeared and narrowed the rows.
TEST_F(CScopeScrollTest, AReplayEndsWhereTheLiveWindowStood)
{
    std::vector<TestRecord> records;
    std::uint32_t dwTime = 1000;
    for (int i = 0; i < 60; ++i)
        records.push_back({i % 2 == 0, 6, dwTime += 500, QByteArray(13 + i % 7, char('a' + i % 26))});
    for (const TestRecord& r : records) {
        const QByteArray bytes = RecordBytes(r);
        m_pView->AppendRecord(RecordPointer(bytes), int(r.data.size()));
        DrainEvents();
    }
    DrainEvents();
    ASSERT_TRUE(Bar()->isVisible());
    ASSERT_GT(Bar()->value(), 0);

    const QString strPath = m_tempFolder.filePath(QStringLiteral("replay.cap"));
    ASSERT_TRUE(WriteBytesToFile(strPath, CaptureBytes(records)));
    m_prompter.AnswerOpen(strPath);
    CDataScopeView* pReplay = OpenCaptureFile(*m_pFrame);
    ASSERT_NE(pReplay, nullptr);
    DrainEvents();
    ASSERT_EQ(pReplay->viewport()->size(), m_pView->viewport()->size());
    EXPECT_EQ(pReplay->ContentHeight(), m_pView->ContentHeight());
    EXPECT_EQ(pReplay->verticalScrollBar()->value(), Bar()->value());
    EXPECT_EQ(pReplay->verticalScrollBar()->maximum(), Bar()->maximum());
}

// Whatever happens between two repaints, the screen of a following view
// shows what a full repaint draws.
TEST_F(CScopeScrollTest, TheScreenShowsTheFullPictureAfterEveryChange)
{
    AppendRows(40);
    ASSERT_EVENTUALLY(ScreenShowsTheFullPicture());
    CheckAfterEveryChange(
        {
            {"new rows", [] {}},
            {"bytes under an earlier row",
             [&] { Append(false, m_rowTimes[m_rowTimes.size() - 3] + 10, QByteArray(PerRow() / 2, 'x')); }},
            {"a selection",
             [&] {
                 const int nCount = m_pView->Timeline().Count();
                 m_pView->SelectRange(nCount - 2 * PerRow(), nCount - 3);
             }},
            {"the selection gone", [&] { m_pView->SelectRange(-1, -1); }},
            {"hex", [&] { Execute(*m_pView, ID_SCOPE_HEX); }},
            {"characters", [&] { Execute(*m_pView, ID_SCOPE_HEX); }},
            {"only Tx", [&] { m_pView->SetFilter(FindDirections::Tx); }},
            {"both directions", [&] { m_pView->SetFilter(FindDirections::Both); }},
            {"the time column", [&] { m_pView->ToggleTimeColumn(); }},
            {"no time column", [&] { m_pView->ToggleTimeColumn(); }},
            {"a smaller window", [&] { Resize(-37, -23); }},
            {"scrolled back", [&] { QTest::keyClick(m_pView, Qt::Key_PageUp); }},
            {"following again", [&] { FollowAgain(); }},
        },
        1, [&] { return ScreenShowsTheFullPicture(); });
    EXPECT_TRUE(AtFollowPosition() && !m_pView->IsUserScroll());
}

// The bar repaints only when its picture changed, which it works out from
// the range and value since its last paint: whatever changes its size, look,
// range or value, the screen shows the bar as it is.
TEST_F(CScopeScrollTest, TheScreenShowsTheScrollBarAsItIsAfterEveryChange)
{
    AppendRows(30);
    ASSERT_EVENTUALLY(ScreenShowsTheBarAsItIs());
    CheckAfterEveryChange(
        {
            {"rows while the thumb shrinks", [] {}},
            {"a taller window", [&] { Resize(0, 61); }},
            {"a shorter window", [&] { Resize(0, -97); }},
            {"another palette",
             [&] {
                 QPalette palette = Bar()->palette();
                 palette.setColor(QPalette::Button, QColor(200, 60, 60));
                 palette.setColor(QPalette::Window, QColor(40, 90, 160));
                 Bar()->setPalette(palette);
             }},
            {"scrolled back", [&] { QTest::keyClick(m_pView, Qt::Key_PageUp); }},
            {"following again", [&] { FollowAgain(); }},
            {"cleared", [&] { Execute(*m_pView, ID_SCOPE_CLEAR); }},
        },
        8, [&] { return ScreenShowsTheBarAsItIs(); });
}
