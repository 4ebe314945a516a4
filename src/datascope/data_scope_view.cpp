// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/data_scope_view.h"

#include "platform/ui/capture_dlg.h"
#include "datascope/capture_reader.h"
#include "datascope/data_scope_frame.h"
#include "datascope/data_scope_open.h"
#include "datascope/scope_scrolling.h"
#include "devlink/device_source.h"
#include "platform/core/prompter.h"
#include "platform/ui/document.h"
#include "platform/ui/mdi_frame.h"
#include "platform/ui/color_ref.h"
#include "res/command_ids.h"
#include "settings/settings_keys.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <limits>
#include <utility>

CDataScopeView::CDataScopeView(CPrompter& prompter, const IStopState& stopState, const ScopeOptions& options,
                               QWidget* pParent)
    : QAbstractScrollArea(pParent),
      m_prompter(prompter),
      m_options(options),
      m_capture(prompter, stopState, [this] { ShowCaptureNotice(); }),
      m_repaint(*viewport(), options.nFrameIntervalMs),
      m_selection(m_timeline),
      m_player([this](const std::uint8_t* record, int nDataLength) { AppendRecord(record, nDataLength); },
               [this] { ClearTimeline(); })
{
    setObjectName(QStringLiteral("dataScopeView"));
    m_pScrollBar = new CScopeScrollBar(this);
    setVerticalScrollBar(m_pScrollBar);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setRange(0, 0);
    verticalScrollBar()->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &CDataScopeView::OnScrollAction);
    connect(&m_capture, &CCaptureSession::StateChanged, this, &CDataScopeView::UpdateCaptureState);
    LoadSettings();
    MapCommands();
    MapEditCommands();
    MapReplayCommands();
}

CDataScopeView::~CDataScopeView() = default;

// Runs before the window shows: appearance, start values, the live timeline.
void CDataScopeView::LoadSettings()
{
    ApplyAppearance(ReadScopeAppearance(ScopeFontDefaults::NewView));
    m_key = {};
    m_nPort = 0;
    m_bRunning = m_bHex = m_bUserScroll = false;
    m_nContentHeight = 0;
    m_bTimelineReady = m_timeline.ResizeTimeline(m_options.nLiveCapacity);
}

void CDataScopeView::ReloadSettings()
{
    ApplyAppearance(ReadScopeAppearance(ScopeFontDefaults::Reload));
    viewport()->update();
}

void CDataScopeView::ApplyAppearance(const ScopeAppearance& appearance)
{
    m_appearance = appearance;
    m_metrics = ComputeScopeMetrics(QByteArrayView(m_appearance.baFontSize));
    m_logFont = ScopeDrawingFont(m_appearance.baFontName, m_metrics);
    m_colors = {ColorFromRef(appearance.crTxText), ColorFromRef(appearance.crTxBack), ColorFromRef(appearance.crRxText),
                ColorFromRef(appearance.crRxBack)};
    m_glyphs.Prepare(m_logFont, m_colors, viewport()->devicePixelRatioF());
    ApplyTimeColumn();
}

void CDataScopeView::MapCommands()
{
    const auto bound = [this] { return m_key.IsValid(); };
    MapCommand(ID_FILE_OPEN_CAPTURE, [this] {
        if (CMdiChildFrame* pFrame = GetParentFrame(); pFrame && pFrame->GetMainFrame())
            OpenCaptureFile(*pFrame->GetMainFrame());
    });
    MapCommand(
        ID_SCOPE_START, [this] { Start(); },
        [this, bound](CCmdUI& ui) {
            ui.Enable(bound());
            ui.SetCheck(bound() && m_bRunning);
        });
    MapCommand(
        ID_SCOPE_STOP, [this] { Stop(); }, [this, bound](CCmdUI& ui) { ui.Enable(bound() && m_bRunning); });
    MapCommand(
        ID_SCOPE_CLEAR, [this] { ClearTimeline(); }, [](CCmdUI& ui) { ui.Enable(); });
    MapCommand(
        ID_CAPTURE_START, [this] { m_capture.Start(); },
        [this, bound](CCmdUI& ui) {
            ui.Enable(bound());
            ui.SetCheck(bound() && m_capture.IsCapturing());
        });
    MapCommand(
        ID_CAPTURE_STOP, [this] { m_capture.Stop(); },
        [this, bound](CCmdUI& ui) { ui.Enable(bound() && m_capture.IsCapturing()); });
    MapCommand(
        ID_SCOPE_HEX, [this] { ToggleHex(); }, [this](CCmdUI& ui) { ui.SetCheck(m_bHex); });
    MapCommand(
        ID_SCOPE_BACK, [this] { Back(); }, [](CCmdUI& ui) { ui.Enable(); });
    MapCommand(
        ID_DATASCOPE_TOOLBAR, [this] { ToggleToolBar(); }, [this](CCmdUI& ui) { ui.SetCheck(IsToolBarVisible()); });
}

void CDataScopeView::Bind(IDeviceSource& source, DeviceKey key, int nPort)
{
    m_pSource = &source;
    m_key = key;
    m_nPort = nPort;
}

void CDataScopeView::Start()
{
    if (m_pSource && m_key.IsValid())
        m_pSource->StartScope(m_key, m_nPort);
    m_bRunning = true;
}

void CDataScopeView::Stop()
{
    if (m_pSource && m_key.IsValid())
        m_pSource->Stop(m_key, m_nPort);
    m_bRunning = false;
    SetScrollTotal(FollowRangeMaximum(m_nContentHeight, m_metrics.nPairHeight));
    ScrollTo(FollowPosition(m_nContentHeight, ClientHeight()));
}

void CDataScopeView::OnDeviceGone()
{
    m_key = {};
    Stop();
}

void CDataScopeView::OnScopeRefused(const QString& strReason)
{
    // Nothing will come: the view stops, and the refusal is told as the
    // other refused commands are, in the status bar and a notice.
    Stop();
    const QString text = QStringLiteral("DataScope refused: ") + strReason;
    if (CMdiChildFrame* pFrame = GetParentFrame(); pFrame && pFrame->GetMainFrame())
        pFrame->GetMainFrame()->statusBar()->showMessage(text);
    m_prompter.ShowNotice(text);
}

void CDataScopeView::ToggleHex()
{
    m_bHex = !m_bHex;
    m_metrics = ComputeScopeMetrics(QByteArrayView(m_appearance.baFontSize));
    ApplyTimeColumn();
    viewport()->update();
}

void CDataScopeView::Back()
{
    if (m_key.IsValid())
        Stop();
    if (CDocument* pDoc = GetDocument())
        pDoc->CloseDocument();
}

void CDataScopeView::ToggleToolBar()
{
    auto* pFrame = dynamic_cast<CDataScopeFrame*>(GetParentFrame());
    if (pFrame && pFrame->ToolBar())
        pFrame->ToolBar()->setVisible(!IsToolBarVisible());
}

bool CDataScopeView::IsToolBarVisible() const
{
    auto* pFrame = dynamic_cast<CDataScopeFrame*>(GetParentFrame());
    return pFrame && pFrame->ToolBar() && !pFrame->ToolBar()->isHidden();
}

void CDataScopeView::OnDestroy()
{
    m_capture.Stop();
    m_timeline.ResizeTimeline(0);
    if (!m_key.IsValid() || !m_pSource)
        return;
    Stop();
    m_pSource->DetachScopeWindow(this);
    if (m_pSource->PortDoc(m_key)) {
        QThread::msleep(static_cast<unsigned long>(m_options.nMonitorResumePauseMs));
        m_pSource->StartMonitor(m_key);
    }
}

void CDataScopeView::AppendRecord(const std::uint8_t* record, int nDataLength)
{
    const TimelineAppend append = m_timeline.AppendRecord(record, nDataLength);
    if (!append.bTaken)
        return;
    // The timeline emptied itself for this record: the view is cleared
    // as Clear clears it, so the record shows at the top and is followed.
    if (append.bCleared) {
        ResetScrolling();
        m_repaint.InvalidateAll();
    }
    UpdateContentHeight();
    TakeRecordsOfThisPass(append);
    m_capture.Record(record, nDataLength);
}

void CDataScopeView::TakeRecordsOfThisPass(const TimelineAppend& append)
{
    PositionRange& taken = m_taken[append.direction == ScopeDirection::Rx ? 1 : 0];
    taken.nFirst = std::min(taken.nFirst, append.nFirst);
    taken.nLast = std::max(taken.nLast, append.nFirst + append.nLength - 1);
    if (std::exchange(m_bRecordsPending, true))
        return;
    QMetaObject::invokeMethod(this, &CDataScopeView::OnRecordsTaken, Qt::QueuedConnection);
}

void CDataScopeView::OnRecordsTaken()
{
    m_bRecordsPending = false;
    MarkStatsChanged();
    if (ShouldFollow(m_nContentHeight, ClientHeight(), m_metrics.nPairHeight, m_bUserScroll))
        FollowNewest();
    // A whole repaint on its way draws these bytes too.
    if (!m_bUserScroll && !m_repaint.IsAllPending())
        InvalidateTaken();
    m_taken[0] = m_taken[1] = PositionRange{};
}

void CDataScopeView::InvalidateTaken()
{
    const CScopeRows rows = Picture().Rows();
    if (!rows.IsNatural() || m_bTimeColumn) {
        m_repaint.InvalidateAll();
        return;
    }
    for (int k = 0; k < 2; ++k) {
        const PositionRange& taken = m_taken[k];
        if (taken.nFirst <= taken.nLast)
            m_repaint.Invalidate(
                rows.CellsRegion(taken.nFirst, taken.nLast - taken.nFirst + 1, k == 1, m_glyphs.GlyphSize(m_bHex)));
    }
}

bool CDataScopeView::ResizeTimeline(int nCapacity)
{
    return m_timeline.ResizeTimeline(nCapacity);
}

void CDataScopeView::ClearTimeline()
{
    m_timeline.ClearTimeline();
    m_selection.Clear();
    MarkStatsChanged();
    ResetScrolling();
    viewport()->update();
}

void CDataScopeView::ResetScrolling()
{
    // What earlier records of this pass wrote is gone with them.
    m_taken[0] = m_taken[1] = PositionRange{};
    m_nContentHeight = 0;
    SetScrollTotal(0);
    m_bUserScroll = false;
    ScrollTo(0);
}

std::unique_ptr<CCaptureLoader> CDataScopeView::BeginReplay(const CaptureContents& contents, QString* pError)
{
    auto pLoader = std::make_unique<CCaptureLoader>(contents, m_timeline);
    if (!pLoader->Begin(pError))
        return nullptr;
    return pLoader;
}

bool CDataScopeView::ReplayCapture(const CaptureContents& contents, QString* pError)
{
    std::unique_ptr<CCaptureLoader> pLoader = BeginReplay(contents, pError);
    if (!pLoader)
        return false;
    while (pLoader->Step(std::numeric_limits<std::int64_t>::max())) {
    }
    FinishReplay(contents);
    return true;
}

void CDataScopeView::FinishReplay(const CaptureContents& contents)
{
    MarkStatsChanged();
    m_player.SetCapture(contents);
    ShowReplayBar();
    // The picture and the scroll position the live window reached.
    UpdateContentHeight();
    if (ShouldFollow(m_nContentHeight, ClientHeight(), m_metrics.nPairHeight, m_bUserScroll))
        FollowNewest();
    viewport()->update();
}

void CDataScopeView::ShowCaptureNotice()
{
    QWidget* pOwner = GetParentFrame() && GetParentFrame()->GetMainFrame()
                          ? static_cast<QWidget*>(GetParentFrame()->GetMainFrame())
                          : window();
    CCaptureDlg notice(m_options.nCaptureNoticeMs, pOwner);
    notice.exec();
}

int CDataScopeView::ClientWidth() const
{
    return viewport()->width();
}

int CDataScopeView::ClientHeight() const
{
    return viewport()->height();
}

int CDataScopeView::ScrollY() const
{
    return verticalScrollBar()->value();
}

ScopePicture CDataScopeView::Picture() const
{
    ScopePicture picture;
    picture.pTimeline = &m_timeline;
    picture.metrics = m_metrics;
    picture.colors = m_colors;
    picture.bHex = m_bHex;
    picture.bShowTx = m_filter != FindDirections::Rx;
    picture.bShowRx = m_filter != FindDirections::Tx;
    picture.nClientWidth = ClientWidth();
    picture.nClientHeight = ClientHeight();
    picture.nScrollY = ScrollY();
    picture.timeFont = m_logFont;
    picture.selection = {m_selection.First(), m_selection.Last(), true, true, QColor(80, 140, 255, 110)};
    if (const TimelineMatch& match = m_selection.Match(); match.bFound)
        picture.match = {match.nFirst, match.nLast, match.direction == ScopeDirection::Tx,
                         match.direction == ScopeDirection::Rx, QColor(255, 200, 0, 150)};
    return picture;
}

void CDataScopeView::UpdateContentHeight()
{
    m_nContentHeight = ::ContentHeight(m_metrics, CellsPerRow(m_metrics, ClientWidth()), m_timeline.Count());
}

void CDataScopeView::SetScrollTotal(int nTotal)
{
    m_nScrollTotal = std::max(0, nTotal);
    ApplyScrollRange();
}

// The extent counts the whole content; Qt's range ends one page earlier.
void CDataScopeView::ApplyScrollRange()
{
    QScrollBar* pBar = verticalScrollBar();
    const int nPage = std::max(1, ClientHeight());
    pBar->setPageStep(nPage);
    pBar->setSingleStep(std::max(1, m_metrics.nPairHeight));
    const int nMaximum = std::max(0, m_nScrollTotal - ClientHeight());
    // A range that grows while the bar is shown leaves the bar shown and the
    // value where it is: the area need not be told (it would lay itself out
    // again after every record of a fast port).
    const bool bQuiet = pBar->maximum() > 0 && nMaximum >= pBar->maximum();
    const QSignalBlocker blocker(bQuiet ? pBar : nullptr);
    pBar->setRange(0, nMaximum);
}

void CDataScopeView::ScrollTo(int y)
{
    verticalScrollBar()->setValue(y);
}

void CDataScopeView::FollowNewest()
{
    // At high speeds the view moves on with nearly every record: it is
    // repainted at the follow pace, and its scroll bar when the bar's
    // picture changes.
    const int nTotal = FollowRangeMaximum(m_nContentHeight, m_metrics.nPairHeight);
    const int y = FollowPosition(m_nContentHeight, ClientHeight());
    if (nTotal == m_nScrollTotal && y == ScrollY())
        return;
    m_pScrollBar->HoldPicture(true);
    SetScrollTotal(nTotal);
    // The view is told of its own move here rather than through the bar's
    // signal and the area's slot; nothing else listens to the value.
    const int nFrom = ScrollY();
    {
        const QSignalBlocker blocker(m_pScrollBar);
        ScrollTo(y);
    }
    if (const int nScrolled = ScrollY() - nFrom; nScrolled != 0)
        m_repaint.InvalidateFollowing(nScrolled);
    m_pScrollBar->HoldPicture(false);
}

void CDataScopeView::resizeEvent(QResizeEvent* pEvent)
{
    QAbstractScrollArea::resizeEvent(pEvent);
    if (m_timeline.Count() != 0)
        UpdateContentHeight();
    // A scroll bar that appears narrows the rows and moves the follow
    // position: a view that follows goes on following.
    if (ShouldFollow(m_nContentHeight, ClientHeight(), m_metrics.nPairHeight, m_bUserScroll)) {
        FollowNewest();
        return;
    }
    // The range only grows here: a wider window may leave the view beyond
    // the shorter content, where the paint steps back to the last rows.
    if (m_nContentHeight > ClientHeight())
        m_nScrollTotal = std::max(m_nScrollTotal, FollowRangeMaximum(m_nContentHeight, m_metrics.nPairHeight));
    ApplyScrollRange();
}

void CDataScopeView::keyPressEvent(QKeyEvent* pEvent)
{
    if (HandleEditKey(pEvent))
        return;
    ScopeKey key = ScopeKey::Other;
    switch (pEvent->key()) {
    case Qt::Key_Up: key = ScopeKey::Up; break;
    case Qt::Key_PageUp: key = ScopeKey::PageUp; break;
    case Qt::Key_Down: key = ScopeKey::Down; break;
    case Qt::Key_PageDown: key = ScopeKey::PageDown; break;
    default: break;
    }
    const KeyScroll scroll = ScrollForKey(key, ScrollY(), m_nScrollTotal, m_metrics.nPairHeight, ClientHeight(),
                                          FollowPosition(m_nContentHeight, ClientHeight()));
    if (!scroll.bHandled) {
        // The scroll area's own key handling would scroll a second time.
        QWidget::keyPressEvent(pEvent);
        return;
    }
    if (scroll.userScroll)
        m_bUserScroll = *scroll.userScroll;
    ScrollTo(scroll.nScrollY);
    pEvent->accept();
}

// Any action on the scroll bar means the user is scrolling; letting go of it
// ends the action. A wheel step that reaches the end lets the view follow
// again, as Down does there.
void CDataScopeView::OnScrollAction(int nAction)
{
    QScrollBar* pBar = verticalScrollBar();
    ScrollNotice notice = ScrollNotice::ThumbTrack;
    switch (nAction) {
    case QAbstractSlider::SliderSingleStepAdd: notice = ScrollNotice::LineDown; break;
    case QAbstractSlider::SliderSingleStepSub: notice = ScrollNotice::LineUp; break;
    case QAbstractSlider::SliderPageStepAdd: notice = ScrollNotice::PageDown; break;
    case QAbstractSlider::SliderPageStepSub: notice = ScrollNotice::PageUp; break;
    case QAbstractSlider::SliderToMinimum: notice = ScrollNotice::Top; break;
    case QAbstractSlider::SliderToMaximum: notice = ScrollNotice::Bottom; break;
    case QAbstractSlider::SliderMove:
        if (!pBar->isSliderDown() && pBar->sliderPosition() >= pBar->maximum())
            notice = ScrollNotice::EndScroll;
        break;
    default: break;
    }
    m_bUserScroll = UserScrollAfter(notice);
}

bool CDataScopeView::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == verticalScrollBar() && pEvent->type() == QEvent::MouseButtonRelease)
        m_bUserScroll = UserScrollAfter(ScrollNotice::EndScroll);
    return QAbstractScrollArea::eventFilter(pWatched, pEvent);
}

// Scrolling repaints everything at the next frame. (A view that follows new
// data moves itself and repaints at the follow pace: FollowNewest.)
void CDataScopeView::scrollContentsBy(int, int)
{
    m_repaint.InvalidateAll();
}

void CDataScopeView::paintEvent(QPaintEvent* pEvent)
{
    QPainter painter(viewport());
    m_glyphs.Prepare(m_logFont, m_colors, viewport()->devicePixelRatioF());
    PaintScope(painter, Picture(), m_glyphs, pEvent->rect());
}
