// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/main_frame.h"

#include "devlink/device_text.h"
#include "platform/core/prompter.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"
#include "platform/ui/image_list.h"
#include "platform/ui/view.h"
#include "res/command_ids.h"
#include "res/resource_tables.h"
#include "overview/group_tree_access.h"
#include "shell/listen_state_text.h"
#include "settings/settings_keys.h"
#include "shell/window_placement.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QToolBar>

// Builds the main window in two stages: the constructor wires the tray signal and the command
// handlers, then Create takes up the device port or the broker and makes the bars, tray icon and
// group bar. Handlers ask for Source() and the bars when they run, so one set of commands serves
// both the link's devices and a broker's. Listen, OnIdle and the broker state all report through
// SetIdleText, which feeds the message pane and the tray tip. Tree activations arrive queued and
// end in a group overview or a port window.
CMainFrame::CMainFrame(CPrompter& prompter, CDocTemplateList& templates, ShellHooks hooks, LinkTimings timings)
    : CMdiFrame(
        prompter, templates,
        Resources{CommandStrings(), MenuTables(), IDR_MAINFRAME, QString::fromUtf8(kWindowTitle), ID_WINDOW_CASCADE}),
      m_hooks(std::move(hooks)),
      m_link(prompter, m_preferences, timings),
      m_fleet(
          m_link.Source(), [this](const DeviceNotice& notice) { ShowDeviceNotice(notice); },
          [] { return ReadSettingNumber(Setting::DeviceNotices) != 0; })
{
    setObjectName(QStringLiteral("mainFrame"));
    connect(&m_trayIcon, &CTrayIcon::Notify, this, &CMainFrame::OnTrayNotify);
    MapFrameCommands();
    MapFleetCommands();
    MapBrokerCommands();
}

CMainFrame::~CMainFrame()
{
    // The windows go first: their cleanup clears the slots' links.
    CloseAllDocuments();
    // While a broker is attached Source() is not the link, so the link's tree pointer is cleared
    // separately below. Both must be null before the base class deletes the group bar as a child
    // widget.
    Source().SetGroupTree(nullptr);
    m_link.SetGroupTree(nullptr);
    m_link.CloseAllConnected();
    m_trayIcon.Delete();
}

// Null also when the view sits in a main frame of another class, because the cast then fails.
CMainFrame* CMainFrame::Of(const CView& view)
{
    CMdiChildFrame* pFrame = view.GetParentFrame();
    return pFrame ? qobject_cast<CMainFrame*>(pFrame->GetMainFrame()) : nullptr;
}

// A port that cannot be opened does not stop creation: the result of Listen is ignored here and
// the idle text tells the user. False comes only from a missing toolbar table or a group bar that
// could not be made, and the caller then deletes the half-built frame.
bool CMainFrame::Create()
{
    // The device port first: devices that connect while the window is
    // built wait in its backlog and are taken once the event loop runs.
    // Attached to a fleet broker, the console does not listen at all.
    if (!m_brokerMode.Resume(m_brokerStart))
        Listen(ReadSettingNumber(Setting::ListeningPort));
    // Menus and icons (which load the image plugins): after the port.
    ShowFrameMenu();
    setWindowIcon(QIcon(QString::fromUtf8(kProgramIcon)));
    m_pToolBar = new QToolBar(QStringLiteral("Main Toolbar"), this);
    m_pToolBar->setObjectName(QStringLiteral("mainToolBar"));
    m_pToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const ToolbarTable* pTable = FindToolbar(IDR_MAINFRAME);
    if (!pTable)
        return false;
    Actions().FillToolBar(*m_pToolBar, *pTable, QSize(32, 32));
    addToolBar(Qt::TopToolBarArea, m_pToolBar);

    CreateStatusBar();
    setDockOptions(dockOptions() | QMainWindow::AllowNestedDocks);

    // A desktop without a notification area still gets a working console.
    m_trayIcon.Add(QString::fromUtf8(kWindowTitle), windowIcon());
    // The listening (or broker) state, found before the panes existed, shown in them.
    SetIdleText(m_strIdleText);

    // Without the hook the frame runs with no group bar. m_pGroupTree then stays null, which is
    // why the tree commands test it.
    if (m_hooks.createGroupBar && !MakeGroupBar())
        return false;

    // After the status bar is made, since a failure to open the history is reported there.
    KeepHistory();
    m_link.StartSupervision();
    // The default size comes first so that a restored placement can replace it.
    resize(800, 600);
    RestoreWindowPlacement(*this);
    // Once the frame shows: the question, if any, belongs above it.
    QMetaObject::invokeMethod(&m_workspace, &CWorkspace::Offer, Qt::QueuedConnection);
    return true;
}

// Both saves come before the base class handles the close, while the frame and its windows are
// still as the user left them.
void CMainFrame::closeEvent(QCloseEvent* pEvent)
{
    SaveWindowPlacement(*this);
    m_workspace.Save();
    CMdiFrame::closeEvent(pEvent);
}

bool CMainFrame::Listen(std::uint32_t nPort)
{
    // A stored value that is no TCP port is refused here rather than cut
    // down to 16 bits.
    if (nPort == 0 || nPort > 0xFFFF) {
        // m_shownListenResult is left alone here, so OnIdle replaces this text only once the
        // link's result differs from the one last shown.
        SetIdleText(NotAPortText(nPort));
        return false;
    }
    // The range check makes this cast lossless; without it 70000 would wrap to port 4464.
    const bool bListening = m_link.Listen(quint16(nPort));
    // Remembered so that OnIdle does not take this outcome for a change made elsewhere.
    m_shownListenResult = m_link.GetListenResult();
    SetIdleText(ListenStateText(m_shownListenResult));
    return bListening;
}

// Works as a toggle keyed by the selected group's text: a row found in GroupDocs() means the
// overview is open and gets closed, otherwise a new document is made and entered in the table.
void CMainFrame::OpenGroupOverview()
{
    if (!m_pGroupTree || !IsUsableGroupSelection(*m_pGroupTree))
        return;
    const QByteArray group = m_pGroupTree->SelectedText();
    const int nRow = GroupDocs().Find(group);
    if (nRow >= 0) {
        if (IDeviceDocument* pDoc = GroupDocs().Row(nRow).pDoc)
            pDoc->CloseDocument();
        return;
    }
    // Checked before the document is made, so a full table costs a message and not a window that
    // opens and closes again.
    if (GroupDocs().Count() >= kGroupDocRows) {
        statusBar()->showMessage(QStringLiteral("No more group overviews can be opened."));
        return;
    }
    CDocTemplate* pTemplate = Templates().At(0);
    CDocument* pDoc = pTemplate ? pTemplate->OpenNewDocument() : nullptr;
    if (!pDoc)
        return;
    auto* pDeviceDoc = dynamic_cast<IDeviceDocument*>(pDoc);
    auto* pView = pDoc->FirstView() ? dynamic_cast<IOverviewSink*>(pDoc->FirstView()) : nullptr;
    // An overview that cannot be entered in the table is closed at once; left open, the toggle
    // could never find it again. A null pView is passed on and does not count as a failure.
    if (!pDeviceDoc || GroupDocs().Add(group, pDeviceDoc, pView) < 0) {
        pDoc->CloseDocument();
        return;
    }
    // The title shows the name as the table row holds it, not the selection text.
    pDoc->SetTitle(DisplayText(QByteArray(GroupDocs().Row(GroupDocs().Find(group)).szName)));
}

// The handle is captured by value and looked at only when the event loop runs. Qt drops the call
// if the frame is destroyed first.
void CMainFrame::PostTreeOpen(TreeItemHandle hItem)
{
    QMetaObject::invokeMethod(
        this, [this, hItem] { OnTreeOpen(hItem); }, Qt::QueuedConnection);
}

void CMainFrame::OnTreeOpen(TreeItemHandle hItem)
{
    if (!hItem) {
        OpenGroupOverview();
        return;
    }
    // The handle is only compared with the tree items of present devices. One whose device has
    // gone since the post, or that belongs to no device, matches nothing and is ignored.
    for (DeviceKey key : Source().Devices()) {
        if (Source().TreeItem(key) != hItem)
            continue;
        OpenPortWindowOf(key);
        return;
    }
}

void CMainFrame::OpenPortWindowOf(DeviceKey key)
{
    // The device is looked up afresh, as it may have disconnected between the double click and the
    // queued call.
    const std::optional<SourceDevice> device = Source().Device(key);
    if (device && device->IsConnected() && m_hooks.openPortWindow)
        m_hooks.openPortWindow(*this, key);
}

void CMainFrame::OnTrayNotify(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        RestoreAndRaise();
}

void CMainFrame::RestoreAndRaise()
{
    show();
    // Back to the state before minimising (a maximised window stays maximised).
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // An open modal dialog blocks input to the frame, so raising the frame alone would bring up a
    // window that does not respond.
    QWidget* pFront = QApplication::activeModalWidget();
    if (!pFront)
        pFront = this;
    pFront->raise();
    pFront->activateWindow();
}

void CMainFrame::OnIdle()
{
    ShowSlotCount();
    // In broker mode the idle text belongs to ShowBrokerState; going on would overwrite it with
    // the state of the closed device port.
    if (m_brokerMode.InBrokerMode())
        return;
    // The Communication dialog may move the listening socket itself.
    const ListenResult& result = m_link.GetListenResult();
    // Comparing the three fields keeps the pane and the tray tip from being rewritten on each idle
    // pass.
    if (result.bListening != m_shownListenResult.bListening || result.wPort != m_shownListenResult.wPort
        || result.strError != m_shownListenResult.strError) {
        m_shownListenResult = result;
        SetIdleText(ListenStateText(result));
    }
}

void CMainFrame::MapFrameCommands()
{
    // Goes through close() and not straight to quitting, so that closeEvent saves the placement
    // and the workspace.
    MapCommand(ID_APP_EXIT, [this] { close(); });
    MapCommand(
        ID_FILE_OPEN_CAPTURE,
        [this] {
            if (m_hooks.openCaptureFile)
                m_hooks.openCaptureFile(*this);
        },
        [this](CCmdUI& cmdUI) { cmdUI.Enable(bool(m_hooks.openCaptureFile)); });
    MapCommand(
        ID_GROUP_OVERVIEW, [this] { OpenGroupOverview(); },
        [this](CCmdUI& cmdUI) {
            // The same test as in OpenGroupOverview, so the command is enabled just when it would
            // act. The check mark means that the next click closes the overview.
            const bool bUsable = m_pGroupTree && IsUsableGroupSelection(*m_pGroupTree);
            cmdUI.Enable(bUsable);
            cmdUI.SetCheck(bUsable && GroupDocs().Find(m_pGroupTree->SelectedText()) >= 0);
        });
    MapCommand(
        ID_REFRESH_TREE,
        [this] {
            if (m_pGroupTree)
                m_pGroupTree->RefreshTree();
        },
        [this](CCmdUI& cmdUI) { cmdUI.Enable(m_pGroupTree != nullptr); });
    MapToggle(ID_VIEW_TOOLBAR);
    MapToggle(ID_VIEW_STATUS_BAR);
    MapToggle(ID_GROUP_BAR);
    // nId is captured by value because the handlers outlive the loop.
    for (int nId : {ID_PASSWORD, ID_PATH_SETTING, ID_COMMUNICATION, ID_SCREEN}) {
        MapCommand(
            nId,
            [this, nId] {
                auto it = m_hooks.settingsDialogs.find(nId);
                // An entry can exist with an empty function, and calling that would throw, so both
                // the entry and its function are tested.
                if (it != m_hooks.settingsDialogs.end() && it->second)
                    it->second(*this);
            },
            [this, nId](CCmdUI& cmdUI) {
                auto it = m_hooks.settingsDialogs.find(nId);
                // The listening options mean nothing where devices do not report here.
                const bool bApplies = nId != ID_COMMUNICATION || Source().Offers(SourceCapability::Listen);
                cmdUI.Enable(it != m_hooks.settingsDialogs.end() && it->second && bApplies);
            });
    }
    MapCommand(ID_WINDOW_CASCADE, [this] { CascadeWindows(); });
    MapCommand(ID_WINDOW_TILE, [this] { MdiArea()->tileSubWindows(); });
    MapCommand(ID_WINDOW_ARRANGE, [this] { ArrangeIcons(); });
}

void CMainFrame::MapToggle(int nId)
{
    // The bars are made in Create; the handlers look them up when they run.
    auto bar = [this, nId]() -> QWidget* {
        // ShowSource deletes and remakes the group bar, so a pointer taken when the command was
        // mapped would dangle.
        switch (nId) {
        case ID_VIEW_TOOLBAR: return m_pToolBar;
        case ID_VIEW_STATUS_BAR: return statusBar();
        default: return m_pGroupBar;
        }
    };
    MapCommand(
        nId,
        [bar] {
            if (QWidget* pBar = bar())
                pBar->setVisible(!pBar->isVisible());
        },
        [bar](CCmdUI& cmdUI) {
            QWidget* pBar = bar();
            cmdUI.Enable(pBar != nullptr);
            cmdUI.SetCheck(pBar && pBar->isVisible());
        });
}

void CMainFrame::CreateStatusBar()
{
    QStatusBar* pStatus = statusBar();
    pStatus->setObjectName(QStringLiteral("statusBar"));
    m_pMessagePane = new QLabel;
    m_pMessagePane->setObjectName(QStringLiteral("messagePane"));
    // The stretch of 1 gives this pane the spare width. As a normal widget it is hidden by a
    // temporary showMessage text and returns afterwards, while the permanent panes stay visible.
    pStatus->addWidget(m_pMessagePane, 1);
    m_pSlotsPane = new QLabel;
    m_pSlotsPane->setObjectName(QStringLiteral("paneSlots"));
    m_pSlotsPane->setFrameShape(QFrame::Panel);
    m_pSlotsPane->setFrameShadow(QFrame::Sunken);
    pStatus->addPermanentWidget(m_pSlotsPane);
    ShowSlotCount();
    // The lock states cannot be read on every display system: the panes
    // keep their place and show disabled.
    for (const char* szKey : {"CAP", "NUM", "SCRL"}) {
        auto* pPane = new QLabel(QString::fromLatin1(szKey));
        pPane->setObjectName(QStringLiteral("pane%1").arg(QString::fromLatin1(szKey)));
        pPane->setEnabled(false);
        pPane->setFrameShape(QFrame::Panel);
        pPane->setFrameShadow(QFrame::Sunken);
        pStatus->addPermanentWidget(pPane);
    }
}

// The text is stored even before the message pane exists: Listen runs early in Create, which
// applies the stored text again once the pane and the tray icon are there.
void CMainFrame::SetIdleText(const QString& text)
{
    m_strIdleText = text;
    if (m_pMessagePane)
        m_pMessagePane->setText(text);
    m_trayIcon.SetTip(QString::fromUtf8(kWindowTitle) + QLatin1Char('\n') + text);
}
