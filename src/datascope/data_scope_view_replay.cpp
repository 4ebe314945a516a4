// SPDX-License-Identifier: GPL-3.0-or-later
// The DataScope view's paced replay of a capture and the state of a
// running capture.

#include "datascope/data_scope_view.h"

#include "datascope/timeline_text.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/mdi_frame.h"
#include "res/command_ids.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>

namespace {

// Connects the replay player and the capture session to the frame's commands, replay toolbar and
// status displays. Commands act on the player, whose state changes refresh the play button; the
// speed box passes its choice to the player, and a speed set from code goes through the box when
// it offers that speed. Capture state flows the other way, from the session to a label in the
// frame and a message in the main window. The frame parts do nothing while the view has no frame.
QString SpeedName(int nSpeed)
{
    return nSpeed == CReplayPlayer::kAsFastAsPossible ? QStringLiteral("As fast as possible")
                                                      : QStringLiteral("x%1").arg(nSpeed);
}
} // namespace

void CDataScopeView::MapReplayCommands()
{
    const auto loaded = [this] { return m_player.HasCapture(); };
    MapCommand(
        ID_REPLAY_PLAY,
        [this] {
            if (m_player.IsPlaying())
                m_player.Pause();
            else
                m_player.Play();
        },
        [this, loaded](CCmdUI& ui) {
            ui.Enable(loaded());
            ui.SetCheck(m_player.IsPlaying());
        });
    MapCommand(
        ID_REPLAY_STEP, [this] { m_player.Step(); }, [loaded](CCmdUI& ui) { ui.Enable(loaded()); });
    MapCommand(
        ID_SCOPE_EXPORT, [this] { m_capture.ExportPcapng(); },
        [this](CCmdUI& ui) { ui.Enable(!m_capture.SavedPath().isEmpty()); });
    MapCommand(
        ID_SCOPE_EXPORT_TEXT,
        [this] {
            // Text is passed as a callable, so it is built with the timeline, row width and hex
            // mode of the moment it is called.
            m_capture.ExportText([this] { return TimelineText(m_timeline, Picture().Rows().CellsPerRow(), m_bHex); });
        },
        [this](CCmdUI& ui) { ui.Enable(!m_capture.SavedPath().isEmpty() || m_timeline.Count() > 0); });
    // Playing can stop without the command being used, so the button's check is refreshed from the
    // player's own signal.
    connect(&m_player, &CReplayPlayer::StateChanged, this, [this] {
        if (CMdiChildFrame* pFrame = GetParentFrame())
            pFrame->Actions().Update(ID_REPLAY_PLAY);
    });
}

// A window that shows a capture gets the replay's buttons and speeds.
void CDataScopeView::ShowReplayBar()
{
    CMdiChildFrame* pFrame = GetParentFrame();
    if (!pFrame || m_pReplayBar)
        return;
    m_pReplayBar = new QToolBar(QStringLiteral("Replay"), pFrame->InnerWindow());
    m_pReplayBar->setObjectName(QStringLiteral("dataScopeReplayBar"));
    m_pReplayBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_pReplayBar->addAction(pFrame->Actions().Action(ID_REPLAY_PLAY));
    m_pReplayBar->addAction(pFrame->Actions().Action(ID_REPLAY_STEP));
    m_pSpeed = new QComboBox(m_pReplayBar);
    m_pSpeed->setObjectName(QStringLiteral("replaySpeed"));
    for (int nSpeed : kReplaySpeeds)
        m_pSpeed->addItem(SpeedName(nSpeed), nSpeed);
    // The box is filled and set to the player's speed before it is connected: adding the first
    // item already changes the index, and would otherwise set the player to that item's speed.
    m_pSpeed->setCurrentIndex(m_pSpeed->findData(m_player.Speed()));
    connect(m_pSpeed, &QComboBox::currentIndexChanged, this,
            [this](int nIndex) { m_player.SetSpeed(m_pSpeed->itemData(nIndex).toInt()); });
    m_pReplayBar->addWidget(m_pSpeed);
    pFrame->InnerWindow()->addToolBar(Qt::TopToolBarArea, m_pReplayBar);
}

void CDataScopeView::SetReplaySpeed(int nSpeed)
{
    // Going through the box keeps it and the player in step: 10 is found at index 2, and the index
    // change sets the player. A speed not offered, such as 25, or a view without the box goes
    // straight to the player.
    if (m_pSpeed && m_pSpeed->findData(nSpeed) >= 0)
        m_pSpeed->setCurrentIndex(m_pSpeed->findData(nSpeed));
    else
        m_player.SetSpeed(nSpeed);
}

// The frame shows the running capture beside its toolbar; the main window's
// status bar says where its temporary file is.
void CDataScopeView::UpdateCaptureState()
{
    CMdiChildFrame* pFrame = GetParentFrame();
    if (!pFrame)
        return;
    // The label is made at the first capture and then kept, so it goes on showing the session's
    // state line after the capture stops.
    if (!m_pCaptureState && m_capture.IsCapturing()) {
        auto* pFrameBar = pFrame->InnerWindow()->findChild<QToolBar*>(QStringLiteral("dataScopeToolBar"));
        m_pCaptureState = new QLabel(pFrame->InnerWindow());
        m_pCaptureState->setObjectName(QStringLiteral("captureState"));
        m_pCaptureState->setStyleSheet(QStringLiteral("QLabel { color: #c00000; padding: 0 8px; }"));
        if (pFrameBar)
            pFrameBar->addWidget(m_pCaptureState);
    }
    if (m_pCaptureState)
        m_pCaptureState->setText(m_capture.StateLine());
    CMdiFrame* pMain = pFrame->GetMainFrame();
    if (!pMain)
        return;
    if (m_capture.IsCapturing())
        pMain->statusBar()->showMessage(
            QStringLiteral("Capturing to %1").arg(QDir::toNativeSeparators(m_capture.TempPath())));
    else
        pMain->statusBar()->clearMessage();
}
