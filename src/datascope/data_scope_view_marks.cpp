// SPDX-License-Identifier: GPL-3.0-or-later
// The DataScope view's markers, the list of them, and find all with its
// list of results.

#include "datascope/data_scope_view.h"

#include "datascope/scope_find_bar.h"
#include "datascope/scope_jump_list.h"
#include "platform/core/prompter.h"
#include "platform/ui/child_frame.h"

#include <QMainWindow>

namespace {
// Sets markers, finds every match and shows both results in dockable lists. Markers belong to the
// capture session; the list is refilled from there whenever it is shown, and so after each new
// marker. Find all takes its pattern from the find bar and searches the timeline, listing at most
// this many matches while still counting the rest. Both lists are made by one helper, which also
// turns a chosen entry into a selection and a scroll.
constexpr std::size_t kListedMatches = 1000;
} // namespace

// The pointer is passed by reference so that the one helper can fill either member. A list is made
// and connected once, then only shown again; if its widget is deleted, the QPointer turns null and
// the next call makes a new one.
CScopeJumpList* CDataScopeView::DockedJumpList(QPointer<CScopeJumpList>& pList, const QString& strTitle,
                                               const QString& strName)
{
    if (!pList) {
        CMdiChildFrame* pFrame = GetParentFrame();
        pList = new CScopeJumpList(strTitle, strName, pFrame ? static_cast<QWidget*>(pFrame->InnerWindow()) : this);
        if (pFrame)
            pFrame->InnerWindow()->addDockWidget(Qt::RightDockWidgetArea, pList);
        connect(pList, &CScopeJumpList::JumpChosen, this, [this](int nFirst, int nLast) {
            // Entries can outlive the positions they name, as when the timeline is cleared. With
            // 50 positions left, an entry at 50 is ignored and one from 48 to 53 selects 48 to 49.
            if (nFirst >= m_timeline.Count())
                return;
            SelectRange(nFirst, std::min(nLast, m_timeline.Count() - 1));
            ScrollIntoView(nFirst);
            setFocus();
        });
    }
    pList->show();
    return pList;
}

CScopeJumpList* CDataScopeView::MarkerList() const
{
    return m_pMarkerList;
}

CScopeJumpList* CDataScopeView::FindResults() const
{
    return m_pFindResults;
}

void CDataScopeView::FillMarkerList()
{
    if (!m_pMarkerList)
        return;
    std::vector<ScopeJump> jumps;
    for (const ScopeMarker& marker : m_capture.Markers().marks) {
        const QString strNote = marker.strNote.isEmpty() ? QString() : QStringLiteral(": ") + marker.strNote;
        // The note goes in last, so a "%1" typed by the user stays as text. Position 12 at 1500 ms
        // reads "12 (1500 ms): note", or without the colon when the note is empty.
        jumps.push_back({marker.nPosition, marker.nPosition,
                         QStringLiteral("%1 (%2 ms)%3").arg(marker.nPosition).arg(marker.dwTime).arg(strNote)});
    }
    m_pMarkerList->SetJumps(QStringLiteral("%1 markers").arg(jumps.size()), jumps);
}

void CDataScopeView::ShowMarkers()
{
    DockedJumpList(m_pMarkerList, QStringLiteral("Markers"), QStringLiteral("scopeMarkers"));
    FillMarkerList();
}

bool CDataScopeView::SetMarker()
{
    // Read before the prompt, so the marker goes where the selection was when the command was
    // given.
    const int nPosition = m_selection.First();
    if (nPosition < 0)
        return false;
    QPointer<CDataScopeView> self(this);
    const std::optional<QString> note = m_prompter.AskText(QStringLiteral("Set Marker"), QStringLiteral("Note:"));
    // The view can close or its timeline shrink while the prompt is open; self must be tested
    // before the timeline is read.
    if (!note || !self || nPosition >= m_timeline.Count())
        return false;
    // The record that starts there, else one that stands there.
    std::optional<TimelineRecordInfo> record = m_timeline.FirstRecordStartingIn(nPosition, nPosition + 1);
    if (!record)
        record = m_timeline.RecordAt(ScopeDirection::Tx, nPosition);
    if (!record)
        record = m_timeline.RecordAt(ScopeDirection::Rx, nPosition);
    // A position with no record gets time 0. The marker is added before the list is shown, as
    // showing is what fills it.
    m_capture.AddMarker({nPosition, record ? record->dwTime : 0, note->trimmed()});
    ShowMarkers();
    return true;
}

void CDataScopeView::FindAll()
{
    if (!m_pFindBar)
        return;
    QByteArray pattern;
    QString strError;
    if (!m_pFindBar->Pattern(pattern, &strError)) {
        m_pFindBar->SetStatus(strError);
        return;
    }
    std::int64_t nTotal = 0;
    const std::vector<TimelineMatch> matches = FindAllInTimeline(m_timeline, pattern, m_pFindBar->Directions(),
                                                                 kListedMatches, nTotal);
    std::vector<ScopeJump> jumps;
    for (const TimelineMatch& match : matches)
        jumps.push_back({match.nFirst, match.nLast,
                         QStringLiteral("%1 %2")
                             .arg(match.direction == ScopeDirection::Tx ? QStringLiteral("Tx") : QStringLiteral("Rx"))
                             .arg(match.nFirst)});
    // The total can exceed the list: 1500 matches with 1000 listed reads "1500 matches, the first
    // 1000 listed".
    const QString strSummary = std::size_t(nTotal) > matches.size()
                                   ? QStringLiteral("%1 matches, the first %2 listed").arg(nTotal).arg(matches.size())
                                   : QStringLiteral("%1 matches").arg(nTotal);
    DockedJumpList(m_pFindResults, QStringLiteral("Find Results"), QStringLiteral("scopeFindResults"))
        ->SetJumps(strSummary, jumps);
    m_pFindBar->SetStatus(nTotal > 0 ? QString() : QStringLiteral("no match"));
}
