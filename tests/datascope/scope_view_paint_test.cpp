// SPDX-License-Identifier: GPL-3.0-or-later
// The DataScope's picture, rendered offscreen and sampled pixel by pixel.

#include "capture_bytes.h"
#include "scope_window_fixture.h"

#include "datascope/scope_painter.h"
#include "platform/ui/child_frame.h"
#include "res/command_ids.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"

#include <QPaintEvent>
#include <QRegion>

namespace {
// 0x00BBGGRR as stored; the picture shows them as QColor.
constexpr std::uint32_t kTxBack = 0x00402010; // r 16, g 32, b 64
constexpr std::uint32_t kRxBack = 0x00104020; // r 32, g 64, b 16
const QColor kTxBackColor(16, 32, 64);
const QColor kRxBackColor(32, 64, 16);

// True when some pixel of the rectangle differs from the colour.
bool HasInk(const QImage& image, const QRect& rect, const QColor& background)
{
    // Clipping keeps pixelColor within the image. A rectangle wholly outside leaves nothing to
    // scan and returns false, the same answer as an empty cell.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (image.pixelColor(x, y) != background)
                return true;
        }
    }
    return false;
}

// Records the regions the viewport is asked to paint.
class CPaintSpy : public QObject {
public:
    QRegion m_painted;
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        // Adds up the regions of successive paints, since one change may arrive in several.
        if (pEvent->type() == QEvent::Paint)
            m_painted += static_cast<QPaintEvent*>(pEvent)->region();
        // false lets the viewport go on and paint as usual.
        return false;
    }
};

class CScopePaintTest : public CScopeWindowTest {
protected:
    void SetUp() override
    {
        CScopeWindowTest::SetUp();
        // Stored before the view is opened, which is when it takes its colours; a later change
        // needs ReloadSettings.
        WriteSettingNumber(Setting::TxBGColor, kTxBack);
        WriteSettingNumber(Setting::RxBGColor, kRxBack);
        m_pView = OpenUnbound();
        ASSERT_NE(m_pView, nullptr);
        ASSERT_TRUE(m_pView->ResizeTimeline(4096));
        DrainEvents();
    }

    void Append(bool bTx, std::uint32_t dwTime, const QByteArray& data)
    {
        const QByteArray record = RecordBytes({bTx, 6, dwTime, data});
        m_pView->AppendRecord(RecordPointer(record), int(data.size()));
    }

    // The glyph box of a position in the first rows (no scrolling).
    QRect Cell(int nPosition, bool bRx) const
    {
        const ScopeMetrics& m = m_pView->Metrics();
        const int nPerRow = CellsPerRow(m, m_pView->viewport()->width());
        const CellOrigin origin = CellOriginOf(m, nPerRow, nPosition, bRx);
        // Starts two pixels down to leave out the border line on top of the row, which would count
        // as ink.
        return QRect(origin.nX, int(origin.nY) + 2, m.nCellWidth, m.nRowHeight - 2);
    }

    CDataScopeView* m_pView = nullptr;
};
} // namespace

TEST_F(CScopePaintTest, EmptyViewShowsTheBandsLinesAndLabelsOfEveryRowPair)
{
    const QImage image = Render(*m_pView);
    const ScopeMetrics& m = m_pView->Metrics();
    ASSERT_EQ(m.nPairHeight, 41);
    const int x = image.width() - 3;
    const QColor dark = QColor::fromRgb(kScopeDarkLine);
    const QColor light = QColor::fromRgb(kScopeLightLine);
    // Whole pairs only: a pair cut off by the lower edge would be sampled outside the image.
    const int nPairs = image.height() / m.nPairHeight;
    ASSERT_GE(nPairs, 3);
    for (int k = 0; k < nPairs; ++k) {
        const int top = k * m.nPairHeight;
        SCOPED_TRACE(k);
        for (int y = top + 1; y < top + m.nRowHeight; ++y)
            ASSERT_EQ(image.pixelColor(x, y), kTxBackColor) << "Tx band at y " << y;
        EXPECT_EQ(image.pixelColor(x, top + m.nRowHeight), dark) << "Tx/Rx border";
        for (int y = top + m.nRowHeight + 1; y < top + m.nPairHeight - 1; ++y)
            ASSERT_EQ(image.pixelColor(x, y), kRxBackColor) << "Rx band at y " << y;
        EXPECT_EQ(image.pixelColor(x, top), k == 0 ? dark : light) << "row pair border";
        // The labels, each on its own row's background.
        const QRect tx(m.nLabelX, top + 2, m.nSeparatorX - 1 - m.nLabelX, m.nRowHeight - 2);
        EXPECT_TRUE(HasInk(image, tx, kTxBackColor)) << "Tx label";
        EXPECT_TRUE(HasInk(image, tx.translated(0, m.nRowHeight), kRxBackColor)) << "Rx label";
        // The cells are empty.
        EXPECT_FALSE(HasInk(image, Cell(0, false).translated(0, top), kTxBackColor));
    }
    // The margin: light, light, dark.
    const int y = m.nRowHeight / 2;
    EXPECT_EQ(image.pixelColor(m.nSeparatorX - 1, y), light);
    EXPECT_EQ(image.pixelColor(m.nSeparatorX, y), light);
    EXPECT_EQ(image.pixelColor(m.nSeparatorX + 1, y), dark);
    EXPECT_EQ(image.pixelColor(m.nSeparatorX + 2, y), kTxBackColor);
}

TEST_F(CScopePaintTest, BytesShowInTheirOwnRowAtTheirPositions)
{
    Append(true, 1000, "ABCDE");
    Append(false, 1004, "xyz"); // under the first three Tx bytes
    const QImage image = Render(*m_pView);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(HasInk(image, Cell(i, false), kTxBackColor)) << "Tx " << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(HasInk(image, Cell(i, true), kRxBackColor)) << "Rx " << i;
    // Rx ends at position 2 and Tx at 4, so the next cell in each row must be bare.
    EXPECT_FALSE(HasInk(image, Cell(3, true), kRxBackColor));
    EXPECT_FALSE(HasInk(image, Cell(5, false), kTxBackColor));
}

TEST_F(CScopePaintTest, HexShowsOtherGlyphsInCellsOfTheSameWidth)
{
    Append(true, 1000, QByteArray("\x0A", 1));
    const int nCellWidth = m_pView->Metrics().nCellWidth;
    const QImage text = Render(*m_pView);
    ASSERT_TRUE(Execute(*m_pView, ID_SCOPE_HEX));
    EXPECT_TRUE(m_pView->IsHex());
    EXPECT_TRUE(StateOf(*m_pView, ID_SCOPE_HEX).bChecked);
    // The width must stay the same, or Cell would give another box than the one drawn in the text
    // image, and the comparison below would mean nothing.
    EXPECT_EQ(m_pView->Metrics().nCellWidth, nCellWidth);
    const QImage hex = Render(*m_pView);
    const QRect cell = Cell(0, false);
    EXPECT_NE(text.copy(cell), hex.copy(cell));
    // "0A" is two digits: ink right of where the single "." ends.
    const QRect right(cell.x() + cell.width() / 3, cell.y(), cell.width() - cell.width() / 3, cell.height());
    EXPECT_FALSE(HasInk(text, right, kTxBackColor));
    EXPECT_TRUE(HasInk(hex, right, kTxBackColor));
}

TEST_F(CScopePaintTest, ARecordRepaintsOnlyTheCellsOfItsBytes)
{
    Append(true, 1000, "ABCDEFGHIJ");
    {
        // Repaints come on the window's update timer: wait for this one.
        CPaintSpy first;
        // The paint for the Tx record must be over before the second spy is installed, or its
        // cells would be added to that spy's region and fail the last check.
        m_pView->viewport()->installEventFilter(&first);
        ASSERT_TRUE(WaitUntil([&] { return first.m_painted.intersects(Cell(0, false)); }));
        m_pView->viewport()->removeEventFilter(&first);
    }
    const QImage before = Render(*m_pView);
    CPaintSpy spy;
    m_pView->viewport()->installEventFilter(&spy);
    // The gap of 4000 ms puts these 72 bytes behind the ten Tx bytes, where a gap of 4 ms would
    // put them underneath; their cells are thus apart from the Tx cells.
    Append(false, 5000, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    ASSERT_TRUE(WaitUntil([&] { return !spy.m_painted.isEmpty(); }));
    // Removed before rendering, so that painting done by Render is not recorded.
    m_pView->viewport()->removeEventFilter(&spy);
    const QImage after = Render(*m_pView);

    const QRect whole = m_pView->viewport()->rect();
    EXPECT_LT(spy.m_painted.boundingRect().height(), whole.height()) << "the whole view was painted";
    int nChanged = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            // The check goes one way: a changed pixel must have been painted, while painted pixels
            // may be unchanged.
            if (before.pixel(x, y) != after.pixel(x, y)) {
                ++nChanged;
                ASSERT_TRUE(spy.m_painted.contains(QPoint(x, y)))
                    << "changed pixel outside the repainted cells at " << x << "," << y;
            }
        }
    }
    // Without a changed pixel the loop above would prove nothing.
    EXPECT_GT(nChanged, 0);
    // None of the Tx bytes is in the repainted area.
    EXPECT_FALSE(spy.m_painted.intersects(Cell(0, false)));
}

TEST_F(CScopePaintTest, AClientNarrowerThanOneCellShowsOneCellPerRow)
{
    m_pView->GetParentFrame()->resize(60, 300);
    DrainEvents();
    // Holds the premise: not even one cell fits beside the margin, so a plain division would give
    // no cell at all.
    ASSERT_LT(m_pView->viewport()->width(), m_pView->Metrics().nX0 + m_pView->Metrics().nCellWidth);
    Append(true, 1000, "ABC");
    // One cell per row makes three bytes three pairs, so the second pair's first cell, tested
    // below, holds B.
    EXPECT_EQ(m_pView->ContentHeight(), 3 * m_pView->Metrics().nPairHeight);
    const QImage image = Render(*m_pView);
    EXPECT_TRUE(HasInk(image, Cell(0, false).translated(0, m_pView->Metrics().nPairHeight), kTxBackColor));
}

TEST_F(CScopePaintTest, NewViewAndReloadUseTheirOwnFontDefaults)
{
    // No font setting has been written here, yet opening and reloading fall back on different
    // values: System at 9, Ms Sans serif at 10.
    EXPECT_EQ(m_pView->Appearance().baFontName, QByteArray("System"));
    EXPECT_EQ(m_pView->Appearance().baFontSize, QByteArray("9"));
    EXPECT_EQ(m_pView->Metrics().nFontSize, 9);
    EXPECT_EQ(m_pView->DrawingFont().pixelSize(), 14);
    EXPECT_EQ(m_pView->DrawingFont().weight(), QFont::Normal);
    EXPECT_EQ(m_pView->Appearance().crTxBack, kTxBack);
    // 65280 is 0x0000FF00: green 255, red and blue 0.
    EXPECT_EQ(m_pView->Appearance().crTxText, 65280u);

    m_pView->ReloadSettings();
    EXPECT_EQ(m_pView->Appearance().baFontName, QByteArray("Ms Sans serif"));
    EXPECT_EQ(m_pView->Appearance().baFontSize, QByteArray("10"));
    EXPECT_EQ(m_pView->Metrics().nCellWidth, 26);
    EXPECT_EQ(m_pView->DrawingFont().pixelSize(), 18);

    WriteSettingText(Setting::FontSize, QStringLiteral("14"));
    // Blue is the third byte from the right, so this must come out as QColor(0, 0, 255); with the
    // byte order mixed up it would show red.
    WriteSettingNumber(Setting::RxBGColor, 0x00FF0000);
    m_pView->ReloadSettings();
    EXPECT_EQ(m_pView->Metrics().nPairHeight, 61);
    const QImage image = Render(*m_pView);
    EXPECT_EQ(image.pixelColor(image.width() - 3, m_pView->Metrics().nRowHeight + 5), QColor(0, 0, 255));
}
