// SPDX-License-Identifier: GPL-3.0-or-later
// A view that follows new data: what the screen shows is what a full repaint
// draws, whatever happens between two repaints.

#include "capture_bytes.h"
#include "scope_window_fixture.h"

#include "platform/ui/child_frame.h"
#include "res/command_ids.h"
#include "support/event_wait.h"

#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <functional>

namespace {
// Compares the pixels on the window's surface with a full render of a view that follows new data,
// so leftovers of moved or skipped painting show up. AppendRows fills whole rows and delivers the
// view's queued calls; Screen reads the surface back and ScreenShowsTheFullPicture compares it
// with Render. The test makes one change at a time, checks, adds rows in quick passes and checks
// again. The record count grows with each append and feeds the glyph pattern.
class ScopeFollowPaintTest : public ScopeWindowTest {
protected:
    void SetUp() override
    {
        ScopeWindowTest::SetUp();
        m_pView = OpenUnbound();
        ASSERT_NE(m_pView, nullptr);
        DrainEvents();
    }

    int PerRow() const { return CellsPerRow(m_pView->Metrics(), m_pView->viewport()->width()); }

    // Rows of Tx bytes, each record after everything before; every row
    // shows other glyphs.
    void AppendRows(int nRows)
    {
        for (int i = 0; i < nRows; ++i) {
            QByteArray data(PerRow(), '\0');
            // Shifts the pattern by 7 for each record within the 94 characters 0x21 to 0x7E: the
            // first row starts at 0x21, the second at 0x28. A row left in its neighbour's place
            // therefore differs from the right one.
            for (int j = 0; j < data.size(); ++j)
                data[j] = char(0x21 + (m_nRecords * 7 + j) % 94);
            m_rowTimes.push_back(m_dwTime += 1000);
            Append(true, m_dwTime, data);
        }
        // Delivers the view's queued calls without its paints, so data can pile up before a
        // repaint.
        QCoreApplication::sendPostedEvents(m_pView, QEvent::MetaCall);
    }

    void Append(bool bTx, std::uint32_t dwTime, const QByteArray& data)
    {
        ++m_nRecords;
        const QByteArray record = RecordBytes({bTx, 6, dwTime, data});
        m_pView->AppendRecord(RecordPointer(record), int(data.size()));
    }

    // The viewport's pixels as the window's surface holds them.
    QImage Screen() const
    {
        QWidget* pViewport = m_pView->viewport();
        QWidget* pWindow = pViewport->window();
        const QPoint origin = pViewport->mapTo(pWindow, QPoint(0, 0));
        // Reads the window instead of grabbing the widget, which would paint it afresh and hide
        // stale pixels.
        const QPixmap pixmap = pWindow->screen()->grabWindow(pWindow->winId(), origin.x(), origin.y(),
                                                             pViewport->width(), pViewport->height());
        return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    }

    bool ScreenShowsTheFullPicture() const
    {
        // A failed grab gives a null image and counts as a mismatch.
        const QImage screen = Screen();
        return !screen.isNull() && screen == Render(*m_pView);
    }

    bool IsFollowing() const
    {
        const QScrollBar* pBar = m_pView->verticalScrollBar();
        // A bar without a range has value and maximum both 0, which must not pass for following.
        return !m_pView->IsUserScroll() && pBar->maximum() > 0 && pBar->value() == pBar->maximum();
    }

    CDataScopeView* m_pView = nullptr;
    std::uint32_t m_dwTime = 0;
    int m_nRecords = 0;
    std::vector<std::uint32_t> m_rowTimes;
};
} // namespace

TEST_F(ScopeFollowPaintTest, TheScreenShowsTheFullPictureAfterEveryChange)
{
    struct Change {
        const char* szName;
        std::function<void()> act;
    };
    // Order matters: entries undo earlier ones, as the second hex command does the first, and each
    // starts from the state left before it. The first does nothing, since the loop below adds rows
    // anyway.
    const Change changes[] = {
        {"new rows", [] {}},
        {"bytes under an earlier row",
         [&] { Append(false, m_rowTimes[m_rowTimes.size() - 3] + 10, QByteArray(PerRow() / 2, 'x')); }},
        {"a selection", [&] { m_pView->SelectRange(int(m_pView->Timeline().Count()) - 2 * PerRow(), int(m_pView->Timeline().Count()) - 3); }},
        {"the selection gone", [&] { m_pView->SelectRange(-1, -1); }},
        {"hex", [&] { Execute(*m_pView, ID_SCOPE_HEX); }},
        {"characters", [&] { Execute(*m_pView, ID_SCOPE_HEX); }},
        {"only Tx", [&] { m_pView->SetFilter(FindDirections::Tx); }},
        {"both directions", [&] { m_pView->SetFilter(FindDirections::Both); }},
        {"the time column", [&] { m_pView->ToggleTimeColumn(); }},
        {"no time column", [&] { m_pView->ToggleTimeColumn(); }},
        {"a smaller window",
         [&] {
             QWidget* pFrame = m_pView->GetParentFrame();
             pFrame->resize(pFrame->width() - 37, pFrame->height() - 23);
         }},
        {"scrolled back", [&] { QTest::keyClick(m_pView, Qt::Key_PageUp); }},
        {"following again",
         [&] {
             // The limit ends the loop if following does not resume; the last check of the test
             // then fails.
             for (int i = 0; i < 200 && m_pView->IsUserScroll(); ++i)
                 QTest::keyClick(m_pView, Qt::Key_PageDown);
         }},
    };
    AppendRows(40);
    ASSERT_EVENTUALLY(ScreenShowsTheFullPicture());
    for (const Change& change : changes) {
        SCOPED_TRACE(change.szName);
        change.act();
        QCoreApplication::sendPostedEvents(m_pView, QEvent::MetaCall);
        EXPECT_EVENTUALLY(ScreenShowsTheFullPicture());
        // Rows come in passes faster than the view repaints.
        for (int k = 0; k < 3; ++k) {
            AppendRows(1 + k);
            QCoreApplication::processEvents();
        }
        EXPECT_EVENTUALLY(ScreenShowsTheFullPicture());
    }
    EXPECT_TRUE(IsFollowing());
}
