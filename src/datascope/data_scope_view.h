// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DataScope view: one port's Tx and Rx bytes on one timeline, a Tx row
// above an Rx row, as characters or hexadecimal. It follows the newest data
// unless the user scrolls, starts and stops the device's copying of the
// port, and hands every record it takes to its capture session.

#include "datascope/capture_session.h"
#include "datascope/replay_player.h"
#include "datascope/scope_appearance.h"
#include "datascope/scope_glyph_images.h"
#include "datascope/scope_options.h"
#include "datascope/scope_painter.h"
#include "datascope/scope_repaint.h"
#include "datascope/scope_scroll_bar.h"
#include "datascope/scope_selection.h"
#include "datascope/timeline_find.h"
#include "datascope/timeline_model.h"
#include "devlink/window_sinks.h"
#include "platform/ui/view.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFont>
#include <QPointer>
#include <QTimer>
#include <climits>
#include <cstdint>
#include <memory>

class IDeviceSource;
class CPrompter;
class IStopState;
class CScopeFindBar;
class CScopeJumpList;
class CScopeStatsPanel;
class QComboBox;
class QLabel;
class QToolBar;
class CCaptureLoader;
struct CaptureContents;

class CDataScopeView : public QAbstractScrollArea, public CView, public IScopeSink {
    Q_OBJECT
public:
    CDataScopeView(CPrompter& prompter, const IStopState& stopState, const ScopeOptions& options,
                   QWidget* pParent = nullptr);
    ~CDataScopeView() override;

    // False when the timeline's arrays could not be had; such a view must
    // not be shown.
    bool IsTimelineReady() const { return m_bTimelineReady; }

    QWidget* GetWidget() override { return this; }
    void OnDestroy() override;

    // Binds a new view to a device's port (the opener, right after creation).
    void Bind(IDeviceSource& source, DeviceKey key, int nPort);

    // IScopeSink
    void AppendRecord(const std::uint8_t* record, int nDataLength) override;
    void Start() override;
    void Stop() override;
    void SetDevice(DeviceKey key) override { m_key = key; }
    void OnDeviceGone() override;
    void OnScopeRefused(const QString& strReason) override;
    std::uint32_t StackedRecordTime(int nDataLength, std::uint8_t speedCode) const override
    {
        return m_timeline.StackedTime(nDataLength, speedCode);
    }

    bool ResizeTimeline(int nCapacity);
    void ClearTimeline();
    // A fresh unbound view takes a capture's records in file order and keeps
    // them for a replay at their recorded pace. BeginReplay sizes the
    // timeline and gives the loader that fills it step by step (null, with
    // the reason, when the timeline cannot be had); FinishReplay follows once
    // every record is in. ReplayCapture does it all at once.
    std::unique_ptr<CCaptureLoader> BeginReplay(const CaptureContents& contents, QString* pError);
    void FinishReplay(const CaptureContents& contents);
    bool ReplayCapture(const CaptureContents& contents, QString* pError);
    CReplayPlayer& Player() { return m_player; }
    // The speeds the replay offers; 0 is as fast as possible.
    static constexpr int kReplaySpeeds[] = {CReplayPlayer::kAsFastAsPossible, 1, 10, 100};
    void SetReplaySpeed(int nSpeed);

    // Cap Start/Stop, the running capture and the file this window shows or last saved.
    CCaptureSession& Capture() { return m_capture; }
    const CCaptureSession& Capture() const { return m_capture; }
    CScopeSelection& Selection() { return m_selection; }
    const CScopeSelection& Selection() const { return m_selection; }

    // Time, selection and find.
    bool IsTimeColumn() const { return m_bTimeColumn; }
    void ToggleTimeColumn();
    QString ToolTipTextAt(QPoint point) const;
    void SelectRange(int nFirst, int nLast);
    void CopySelection(bool bHex) const;
    void OpenFindBar();
    CScopeFindBar* FindBar() const;
    // The dockable Statistics panel, made when first shown.
    void ToggleStatistics();
    CScopeStatsPanel* StatisticsPanel() const;
    // Selects a record (by direction and arrival sequence) and scrolls it into view.
    bool ShowRecord(ScopeDirection direction, qint64 nSequence);
    // Finds the next (or previous) match of the find bar's pattern, marks
    // it and scrolls it into view. False when nothing matched.
    bool FindNext(bool bForward);
    void ReloadSettings();

    DeviceKey GetDevice() const { return m_key; }
    int GetPort() const { return m_nPort; }
    const CTimelineModel& Timeline() const { return m_timeline; }
    const ScopeMetrics& Metrics() const { return m_metrics; }
    const QFont& DrawingFont() const { return m_logFont; }
    const ScopeAppearance& Appearance() const { return m_appearance; }
    bool IsRunning() const { return m_bRunning; }
    bool IsHex() const { return m_bHex; }
    // The view's filter: which directions' bytes are painted.
    FindDirections Filter() const { return m_filter; }
    void SetFilter(FindDirections filter);
    // Ctrl+G: asks for a position ("1234") or a device time ("1500 ms") and
    // selects and shows it. False when nothing was asked for or found.
    bool GoTo();
    // Ctrl+M: a marker with a note at the selection's first position.
    bool SetMarker();
    // The dockable lists of the markers and of the last find all.
    CScopeJumpList* MarkerList() const;
    CScopeJumpList* FindResults() const;
    void ShowMarkers();
    // Every match of the find bar's pattern, counted and listed.
    void FindAll();
    bool IsUserScroll() const { return m_bUserScroll; }
    std::int64_t ContentHeight() const { return m_nContentHeight; }
    int ScrollTotal() const { return m_nScrollTotal; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    bool viewportEvent(QEvent* pEvent) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void LoadSettings();
    void ApplyAppearance(const ScopeAppearance& appearance);
    void MapCommands();
    void ToggleHex();
    void Back();
    void ToggleToolBar();
    bool IsToolBarVisible() const;

    int ClientWidth() const;
    int ClientHeight() const;
    int ScrollY() const;
    ScopePicture Picture() const;
    void UpdateContentHeight();
    void SetScrollTotal(int nTotal);
    void ApplyScrollRange();
    void ScrollTo(int y);
    void FollowNewest();
    // The records a pass of the event loop brings move a following view and
    // invalidate their cells once, when the pass has taken them all.
    void TakeRecordsOfThisPass(const TimelineAppend& append);
    void OnRecordsTaken();
    void ResetScrolling();
    void OnScrollAction(int nAction);
    void InvalidateTaken();
    void ApplyTimeColumn();
    bool PositionAt(QPoint point, int& nPosition, bool& bRx) const;
    void ScrollIntoView(int nPosition);
    void MapEditCommands();
    void MapReplayCommands();
    void ShowReplayBar();
    void UpdateCaptureState();
    void ShowCaptureNotice();
    bool HandleEditKey(QKeyEvent* pEvent);
    // The timeline or the selection changed: the statistics count again.
    void MarkStatsChanged();
    CScopeJumpList* DockedJumpList(QPointer<CScopeJumpList>& pList, const QString& strTitle, const QString& strName);
    void FillMarkerList();

    CPrompter& m_prompter;
    ScopeOptions m_options;
    IDeviceSource* m_pSource = nullptr;

    DeviceKey m_key;
    int m_nPort = 0;

    CTimelineModel m_timeline;
    bool m_bTimelineReady = false;
    std::int64_t m_nContentHeight = 0;
    int m_nScrollTotal = 0; // the vertical extent last given to the scroll range

    bool m_bRunning = false;
    bool m_bHex = false;
    bool m_bUserScroll = false;

    ScopeAppearance m_appearance;
    ScopeMetrics m_metrics;
    QFont m_logFont;
    ScopeColors m_colors;
    CScopeGlyphImages m_glyphs;

    CCaptureSession m_capture;
    QPointer<QLabel> m_pCaptureState;

    CScopeRepaint m_repaint;
    CScopeScrollBar* m_pScrollBar = nullptr; // the area's vertical bar, owned by it
    // The positions the records of this pass wrote, per direction (Tx, Rx);
    // empty while nFirst > nLast.
    struct PositionRange {
        int nFirst = INT_MAX;
        int nLast = -1;
    };
    PositionRange m_taken[2];
    bool m_bRecordsPending = false; // OnRecordsTaken is on its way
    bool m_bTimeColumn = false;
    FindDirections m_filter = FindDirections::Both;
    CScopeSelection m_selection;
    QPointer<CScopeFindBar> m_pFindBar;
    QPointer<CScopeStatsPanel> m_pStats;
    QPointer<CScopeJumpList> m_pMarkerList;
    QPointer<CScopeJumpList> m_pFindResults;

    CReplayPlayer m_player;
    QPointer<QToolBar> m_pReplayBar;
    QPointer<QComboBox> m_pSpeed;
};
