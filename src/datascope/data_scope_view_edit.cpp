// SPDX-License-Identifier: GPL-3.0-or-later
// The DataScope view's time display, selection, copying and finding.

#include "datascope/data_scope_view.h"

#include "datascope/scope_find_bar.h"
#include "datascope/scope_jump_list.h"
#include "datascope/scope_stats_panel.h"
#include "platform/core/prompter.h"
#include "datascope/scope_scrolling.h"
#include "datascope/timeline_text.h"
#include "platform/ui/child_frame.h"
#include "res/command_ids.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QScrollBar>
#include <QToolTip>

namespace {
// Room for the widest time stamp, ten digits.
constexpr const char* kWidestTime = "4294967295";
// Added to the measured width so that the widest stamp doesn't touch the first cell: digits 7
// pixels wide give 10 * 7 + 8 = 78.
constexpr int kTimePadding = 8;
} // namespace

// Each command is mapped with its action and an updater that reads the view's state when asked, so
// menus and buttons follow the timeline, the selection and the panels without being told of
// changes.
void CDataScopeView::MapEditCommands()
{
    // Shared by the two copy commands and by Set Marker, which have nothing to work on without a
    // selection.
    const auto selected = [this](CCmdUI& ui) { ui.Enable(!m_selection.IsEmpty()); };
    MapCommand(
        ID_SCOPE_TIME, [this] { ToggleTimeColumn(); }, [this](CCmdUI& ui) { ui.SetCheck(m_bTimeColumn); });
    MapCommand(
        ID_EDIT_COPY, [this] { CopySelection(false); }, selected);
    MapCommand(
        ID_SCOPE_COPY_HEX, [this] { CopySelection(true); }, selected);
    MapCommand(
        ID_EDIT_SELECT_ALL, [this] { SelectRange(0, m_timeline.Count() - 1); },
        [this](CCmdUI& ui) { ui.Enable(m_timeline.Count() > 0); });
    MapCommand(
        ID_EDIT_FIND, [this] { OpenFindBar(); }, [](CCmdUI& ui) { ui.Enable(); });
    // The three filter commands behave as one radio group: each is checked by comparing with
    // m_filter, so exactly one is checked at a time.
    const auto filter = [this](int nId, FindDirections which) {
        MapCommand(
            nId, [this, which] { SetFilter(which); }, [this, which](CCmdUI& ui) { ui.SetCheck(m_filter == which); });
    };
    filter(ID_SCOPE_FILTER_BOTH, FindDirections::Both);
    filter(ID_SCOPE_FILTER_TX, FindDirections::Tx);
    filter(ID_SCOPE_FILTER_RX, FindDirections::Rx);
    MapCommand(
        ID_SCOPE_GOTO, [this] { GoTo(); }, [this](CCmdUI& ui) { ui.Enable(m_timeline.Count() > 0); });
    MapCommand(
        ID_SCOPE_MARKER, [this] { SetMarker(); }, selected);
    MapCommand(
        ID_SCOPE_MARKERS,
        [this] {
            // isHidden() rather than !isVisible(): a panel inside a minimised or covered window is
            // not visible, yet nobody has hidden it. Showing goes through ShowMarkers() so that
            // the list is filled anew.
            if (m_pMarkerList && !m_pMarkerList->isHidden())
                m_pMarkerList->hide();
            else
                ShowMarkers();
        },
        [this](CCmdUI& ui) { ui.SetCheck(m_pMarkerList && !m_pMarkerList->isHidden()); });
    MapCommand(
        ID_SCOPE_STATISTICS, [this] { ToggleStatistics(); },
        [this](CCmdUI& ui) { ui.SetCheck(m_pStats && !m_pStats->isHidden()); });
}

// Returns true only when the key was one of the editing shortcuts, and then accepts the event; on
// false the event is untouched and the caller can treat it as another key. Find next and find
// previous share a branch, where the second match test picks the direction.
bool CDataScopeView::HandleEditKey(QKeyEvent* pEvent)
{
    if (pEvent->matches(QKeySequence::Copy))
        CopySelection(false);
    else if (pEvent->matches(QKeySequence::SelectAll))
        SelectRange(0, m_timeline.Count() - 1);
    else if (pEvent->matches(QKeySequence::Find))
        OpenFindBar();
    else if (pEvent->matches(QKeySequence::FindNext) || pEvent->matches(QKeySequence::FindPrevious))
        FindNext(pEvent->matches(QKeySequence::FindNext));
    else
        return false;
    pEvent->accept();
    return true;
}

void CDataScopeView::ToggleTimeColumn()
{
    m_bTimeColumn = !m_bTimeColumn;
    ApplyTimeColumn();
    viewport()->update();
}

// The time column moves the cells right, so the rows and the scroll range
// change as on a resize.
void CDataScopeView::ApplyTimeColumn()
{
    // Measured in the drawing font, so the width is out of date after a font change until this
    // runs again. Zero means no column.
    const int nWidth = m_bTimeColumn
                           ? QFontMetrics(m_logFont).horizontalAdvance(QLatin1String(kWidestTime)) + kTimePadding
                           : 0;
    // An unchanged width leaves the layout as it is, so repeated calls cost nothing and don't move
    // the view.
    if (nWidth == m_metrics.nTimeWidth)
        return;
    m_metrics = WithTimeColumn(m_metrics, nWidth);
    // A wider time column leaves less room for cells, so the same records can need more rows. The
    // height must be renewed first, because the decision to follow below is taken from it.
    UpdateContentHeight();
    if (ShouldFollow(m_nContentHeight, ClientHeight(), m_metrics.nPairHeight, m_bUserScroll))
        FollowNewest();
}

// The row geometry knows only where cells lie; the comparison with the count rejects cells not yet
// written. On false nPosition can still hold such a position, so callers must test the result
// before using it.
bool CDataScopeView::PositionAt(QPoint point, int& nPosition, bool& bRx) const
{
    return Picture().Rows().PositionAt(point.x(), point.y(), nPosition, bRx) && nPosition < m_timeline.Count();
}

QString CDataScopeView::ToolTipTextAt(QPoint point) const
{
    int nPosition = 0;
    bool bRx = false;
    if (!PositionAt(point, nPosition, bRx))
        return {};
    const ScopeDirection direction = bRx ? ScopeDirection::Rx : ScopeDirection::Tx;
    const std::optional<TimelineRecordInfo> pInfo = m_timeline.RecordAt(direction, nPosition);
    // A position can belong to a record's span and still have no byte in this direction; both
    // tests must pass before a tip is given. An empty string tells viewportEvent() to hide the
    // tip.
    if (!pInfo || !m_timeline.HasByte(direction, nPosition))
        return {};
    const QString strOwn = bRx ? QStringLiteral("Rx") : QStringLiteral("Tx");
    const QString strOther = bRx ? QStringLiteral("Tx") : QStringLiteral("Rx");
    QString strText =
        QStringLiteral("%1, position %2\nDevice time %3 ms").arg(strOwn).arg(nPosition).arg(pInfo->dwTime);
    if (pInfo->bHasOther)
        strText += QStringLiteral("\n%1 ms after the last %2 record").arg(pInfo->dwSinceOther).arg(strOther);
    else
        strText += QStringLiteral("\nNo %1 record before it").arg(strOther);
    return strText;
}

bool CDataScopeView::viewportEvent(QEvent* pEvent)
{
    if (pEvent->type() == QEvent::ToolTip) {
        const auto* pHelp = static_cast<QHelpEvent*>(pEvent);
        const QString strText = ToolTipTextAt(pHelp->pos());
        if (strText.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(pHelp->globalPos(), strText, viewport());
        return true;
    }
    // The base class hands the viewport's paint, mouse and resize events to their handlers from
    // here, so whatever isn't a tool tip must reach it.
    return QAbstractScrollArea::viewportEvent(pEvent);
}

// Both ends are included: 20 to 24 is five positions, and -1 to -1 is passed to select nothing.
// Selection changes that bypass this method, as dragging does, must mark the statistics and
// repaint themselves.
void CDataScopeView::SelectRange(int nFirst, int nLast)
{
    m_selection.Select(nFirst, nLast);
    MarkStatsChanged();
    viewport()->update();
}

void CDataScopeView::mousePressEvent(QMouseEvent* pEvent)
{
    int nPosition = 0;
    bool bRx = false;
    if (pEvent->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(pEvent);
    // A press on a written cell selects that one position, from which mouseMoveEvent() extends; a
    // press elsewhere drops the selection.
    if (PositionAt(pEvent->position().toPoint(), nPosition, bRx))
        SelectRange(nPosition, nPosition);
    else
        SelectRange(-1, -1);
    pEvent->accept();
}

void CDataScopeView::mouseMoveEvent(QMouseEvent* pEvent)
{
    // Move events carry no button of their own, so the held buttons are asked. Without an anchor
    // from an earlier press there is nothing to extend.
    if (!(pEvent->buttons() & Qt::LeftButton) || !m_selection.HasAnchor())
        return QAbstractScrollArea::mouseMoveEvent(pEvent);
    int nPosition = 0;
    bool bRx = false;
    const QPoint point = pEvent->position().toPoint();
    // Past the last cell of a row or below the timeline: up to its end.
    if (!Picture().Rows().PositionAt(point.x(), point.y(), nPosition, bRx))
        return;
    m_selection.Extend(nPosition);
    MarkStatsChanged();
    viewport()->update();
    pEvent->accept();
}

void CDataScopeView::CopySelection(bool bHex) const
{
    if (m_selection.IsEmpty())
        return;
    // Two separate hex flags: bHex is the form to copy, m_bHex the form on screen. The row width
    // is the painted one.
    const QByteArray text = m_selection.CopyText(bHex, Picture().Rows().CellsPerRow(), m_bHex);
    // Latin-1 maps each byte to one character, so bytes above 127 are not merged or rejected as
    // they could be with UTF-8.
    QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
}

void CDataScopeView::OpenFindBar()
{
    // Made on first use and kept, so its signals are connected once. Without a frame the view
    // itself is the parent.
    if (!m_pFindBar) {
        CMdiChildFrame* pFrame = GetParentFrame();
        m_pFindBar = new CScopeFindBar(pFrame ? static_cast<QWidget*>(pFrame->InnerWindow()) : this);
        if (pFrame)
            pFrame->InnerWindow()->addToolBar(Qt::BottomToolBarArea, m_pFindBar);
        connect(m_pFindBar, &CScopeFindBar::FindRequested, this, [this](bool bForward) { FindNext(bForward); });
        connect(m_pFindBar, &CScopeFindBar::FindAllRequested, this, &CDataScopeView::FindAll);
        // Closing the bar removes the match's mark and returns the keyboard to the view.
        connect(m_pFindBar, &CScopeFindBar::Closed, this, [this] {
            m_selection.ClearMatch();
            viewport()->update();
            setFocus();
        });
    }
    m_pFindBar->Open();
}

// Works only once the find bar exists, since pattern and directions come from it. An unusable
// pattern puts its error in the bar's status and leaves the current match alone.
bool CDataScopeView::FindNext(bool bForward)
{
    if (!m_pFindBar)
        return false;
    QByteArray pattern;
    QString strError;
    if (!m_pFindBar->Pattern(pattern, &strError)) {
        m_pFindBar->SetStatus(strError);
        return false;
    }
    const TimelineMatch& match = m_selection.Find(pattern, m_pFindBar->Directions(), bForward);
    m_pFindBar->SetStatus(match.bFound || pattern.isEmpty() ? QString() : QStringLiteral("no match"));
    if (match.bFound)
        ScrollIntoView(match.nFirst);
    viewport()->update();
    return match.bFound;
}

// A position off the screen is brought to the middle; the view then stays
// there (as if the user had scrolled) until the user follows again.
void CDataScopeView::ScrollIntoView(int nPosition)
{
    const int nPerRow = CellsPerRow(m_metrics, ClientWidth());
    // Worked in 64 bits because a long timeline's pixel offset can exceed an int. With 20 cells
    // per row and pairs 40 high, position 450 is in row 22, whose top is 880.
    const std::int64_t nTop = std::int64_t(nPosition / nPerRow) * m_metrics.nPairHeight;
    const int y = ScrollY();
    // A row pair wholly on screen needs no move, and following the newest data goes on
    // undisturbed.
    if (nTop >= y && nTop + m_metrics.nPairHeight <= y + ClientHeight())
        return;
    // The range must grow before the target is clamped, or the bar's old maximum would stop the
    // view short of rows added since.
    if (m_nContentHeight + m_metrics.nPairHeight > m_nScrollTotal)
        SetScrollTotal(FollowRangeMaximum(m_nContentHeight, m_metrics.nPairHeight));
    m_bUserScroll = true;
    // Top 880 in a client area 300 high scrolls to 880 - 150 = 730, limited to the bar's range.
    ScrollTo(int(std::clamp<std::int64_t>(nTop - ClientHeight() / 2, 0, verticalScrollBar()->maximum())));
}

CScopeFindBar* CDataScopeView::FindBar() const
{
    return m_pFindBar;
}

void CDataScopeView::ToggleStatistics()
{
    if (!m_pStats) {
        CMdiChildFrame* pFrame = GetParentFrame();
        m_pStats = new CScopeStatsPanel(m_timeline, m_selection,
                                        pFrame ? static_cast<QWidget*>(pFrame->InnerWindow()) : this);
        if (pFrame)
            pFrame->InnerWindow()->addDockWidget(Qt::RightDockWidgetArea, m_pStats);
        connect(m_pStats, &CScopeStatsPanel::AnswerChosen, this,
                [this](ScopeDirection direction, qint64 nSequence) { ShowRecord(direction, nSequence); });
        // Returning here matters: the toggle below would hide the panel just shown.
        m_pStats->show();
        return;
    }
    m_pStats->setVisible(m_pStats->isHidden());
}

CScopeStatsPanel* CDataScopeView::StatisticsPanel() const
{
    return m_pStats;
}

void CDataScopeView::MarkStatsChanged()
{
    if (m_pStats)
        m_pStats->MarkChanged();
}

// False when the timeline has no record of that sequence; the selection and scroll position then
// stay as they are.
bool CDataScopeView::ShowRecord(ScopeDirection direction, qint64 nSequence)
{
    const std::optional<TimelineRecordInfo> pInfo = m_timeline.RecordOfSequence(direction, nSequence);
    if (!pInfo)
        return false;
    const int nFirst = pInfo->nFirst;
    SelectRange(nFirst, nFirst + pInfo->nLength - 1);
    ScrollIntoView(nFirst);
    setFocus();
    return true;
}

// Affects painting alone: the timeline and selection keep both directions, and searches take
// theirs from the find bar.
void CDataScopeView::SetFilter(FindDirections filter)
{
    m_filter = filter;
    viewport()->update();
}

bool CDataScopeView::GoTo()
{
    // The view may be closed while the prompt is open, so self is tested before any member is
    // touched again.
    QPointer<CDataScopeView> self(this);
    const std::optional<QString> text = m_prompter.AskText(
        QStringLiteral("Go To"), QStringLiteral("Position, or device time in ms (\"1500 ms\"):"));
    if (!text || !self)
        return false;
    const std::optional<TimelinePlace> place = FindTimelinePlace(m_timeline, *text);
    if (!place) {
        m_prompter.MessageBox(QStringLiteral("\"%1\" is no position of this timeline (0 to %2) and no device time "
                                             "of its records.")
                                  .arg(text->trimmed())
                                  .arg(m_timeline.Count() - 1));
        return false;
    }
    SelectRange(place->nFirst, place->nLast);
    ScrollIntoView(place->nFirst);
    return true;
}
