// SPDX-License-Identifier: GPL-3.0-or-later
#include "port/sendaric.h"

#include "datascope/data_scope_open.h"
#include "devlink/device_text.h"
#include "platform/core/prompter.h"
#include "platform/core/table_csv.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/document.h"
#include "platform/ui/list_control.h"
#include "platform/ui/mdi_frame.h"
#include "platform/ui/menu_item.h"
#include "port/port_column_texts.h"
#include "port/port_doc.h"
#include "res/command_ids.h"
#include "res/resource_tables.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>
#include <QAbstractItemView>
#include <algorithm>
#include <span>
#include <utility>

namespace {

// Base widths of the two lists' columns (the label column first), from the
// 8-point form font, and a typical value of each column.
struct ColumnDef {
    int nWidth;
    const char* szSample;
};

// The position in the array is the column number FitColumns uses, so the entries must stay in the
// order of the model's columns.
constexpr ColumnDef kStatisticsColumns[] = {
    {40, "P48"},   {100, "4294967295"}, {100, "4294967295"}, {80, "65535"},         {80, "65535"},
    {80, "65535"}, {60, "92.2 KB"},     {60, "92.2 KB"},     {70, "\u25B2 +65535"},
};

constexpr ColumnDef kSettingsColumns[] = {
    {40, "P48"},    {70, "Port-Name-16"}, {50, "RS485"},   {60, "passive"}, {115, "192.168.100.200 : 65535"},
    {50, "921600"}, {50, "8bit"},         {50, "Unknown"}, {50, "2bits"},
};

} // namespace

// Both lists show the same CPortModel, each through its own column model. Row n is therefore the
// same port in either list, which lets the selection be mirrored by row number alone.
CSendaric::CSendaric(IDeviceSource& source, PortOptions options)
    : m_source(source),
      m_options(std::move(options)),
      m_pListSet(new CListControl(this)),
      m_pListStat(new CListControl(this))
{
    setObjectName(QStringLiteral("sendaric"));
    // The form's 8-point font: the column widths are measured for it.
    QFont formFont = font();
    formFont.setPointSize(8);
    setFont(formFont);
    m_statColumns.setSourceModel(&m_ports);
    m_setColumns.setSourceModel(&m_ports);
    m_pListStat->SetModel(&m_statColumns);
    m_pListSet->SetModel(&m_setColumns);
    m_pListStat->setObjectName(QStringLiteral("statisticsList"));
    m_pListSet->setObjectName(QStringLiteral("settingsList"));
    for (CListControl* pList : {m_pListStat, m_pListSet}) {
        // Several ports may be selected for Reset Count; the first is the
        // one the DataScope opens for.
        pList->SetSingleSelection(false);
        // Qt delivers mouse presses in an item view to its viewport, so the filter is installed
        // there; eventFilter compares against the same viewport.
        if (auto* pReport = qobject_cast<QAbstractItemView*>(pList->ItemView()))
            pReport->viewport()->installEventFilter(this);
        connect(pList, &CListControl::ContextMenuRequested, this, &CSendaric::ShowPortMenu);
        connect(pList, &CListControl::ItemDoubleClicked, this, [this](int) {
            if (m_nSelPort != 0)
                OnDataScope();
        });
    }
    // Each list names the other as its mirror. Setting the mirror raises ItemChanged there too,
    // and the comparison in OnItemChanged ends the echo.
    connect(m_pListStat, &CListControl::ItemChanged, this,
            [this](int nRow, bool bSelected) { OnItemChanged(m_pListSet, nRow, bSelected); });
    connect(m_pListSet, &CListControl::ItemChanged, this,
            [this](int nRow, bool bSelected) { OnItemChanged(m_pListStat, nRow, bSelected); });
    MapPortCommands();
}

CSendaric::~CSendaric()
{
    // The lists go down after this object's members: they must not show them.
    m_pListStat->SetModel(nullptr);
    m_pListSet->SetModel(nullptr);
}

void CSendaric::MapPortCommands()
{
    // isHidden() tells which list was put away by ShowList, even while the whole window is off
    // screen. isVisible() would be false for both lists then.
    MapCommand(
        ID_PORT_STATISTICS, [this] { ShowList(m_pListStat); },
        [this](CCmdUI& cmdUI) { cmdUI.SetCheck(!m_pListStat->isHidden()); });
    MapCommand(
        ID_PORT_SETTINGS, [this] { ShowList(m_pListSet); },
        [this](CCmdUI& cmdUI) { cmdUI.SetCheck(!m_pListSet->isHidden()); });
    MapCommand(
        ID_PORT_DATASCOPE, [this] { OnDataScope(); }, [this](CCmdUI& cmdUI) { cmdUI.Enable(m_nSelPort != 0); });
    MapCommand(
        ID_RESET_COUNT, [this] { ResetSelectedPorts(); }, [this](CCmdUI& cmdUI) { cmdUI.Enable(m_nSelPort != 0); });
    MapCommand(ID_EXPORT_CSV, [this] {
        // The list shown: statistics with rates, or settings.
        const QByteArray csv = TableCsv(m_pListStat->isHidden() ? m_setColumns : m_statColumns);
        SaveCsvFile(Prompter(), csv, QStringLiteral("Save Port List"), QStringLiteral("ports.csv"),
                    QStringLiteral("The port list could not be saved."));
    });
    MapCommand(
        ID_LOGGING_START, [this] { LoggingStart(); }, [this](CCmdUI& cmdUI) { cmdUI.SetCheck(m_bLogging); });
    MapCommand(
        ID_SAVE_LOG, [this] { SaveLog(); }, [this](CCmdUI& cmdUI) { cmdUI.Enable(m_bLogging); });
}

// Starts on the statistics list with no port selected and no log running. Both lists get the full
// area, because ShowList changes only which one is visible.
void CSendaric::OnInitialUpdate()
{
    m_pListSet->hide();
    m_pListStat->setGeometry(rect());
    m_pListSet->setGeometry(rect());
    FitColumns();
    m_statusImages = CImageList(QSize(kLampSize, kLampSize), StatusLampImages());
    m_pListStat->SetImageLists(m_statusImages, m_statusImages);
    m_pListSet->SetImageLists(m_statusImages, m_statusImages);
    m_nSelPort = 0;
    m_bLogging = false;
    m_baLogName.clear();
}

void CSendaric::FitColumns()
{
    // Column 0 is fitted first and then widened from the width read back: 16 for the lamp and 4
    // for the gap add 20. Widening before fitting would lose the extra space.
    const auto fit = [](CListControl* pList, std::span<const ColumnDef> columns) {
        for (int c = 0; c < int(columns.size()); ++c)
            pList->FitColumnWidth(c, columns[c].nWidth, QString::fromLatin1(columns[c].szSample));
        // The lamp beside the label.
        pList->SetColumnWidth(0, pList->ColumnWidth(0) + kLampSize + 4);
    };
    fit(m_pListStat, kStatisticsColumns);
    fit(m_pListSet, kSettingsColumns);
}

// The hidden list is resized as well, so it already fills the window when ShowList brings it up.
void CSendaric::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    m_pListStat->setGeometry(rect());
    m_pListSet->setGeometry(rect());
}

// Looked up by key at each call instead of being kept as a pointer, since the device can go while
// a prompt runs its event loop. Callers take null as no device.
const DeviceInfo* CSendaric::BoundDevice() const
{
    return m_source.InfoOf(m_key);
}

// Needs a valid key, a source that still names this view as the device's port view, and a
// connection that is up. A view the source no longer lists for the device counts as not connected
// even if the device is.
bool CSendaric::ShowsConnectedDevice() const
{
    if (!m_key.IsValid() || m_source.PortView(m_key) != this)
        return false;
    const std::optional<SourceDevice> device = m_source.Device(m_key);
    return device && device->IsConnected();
}

// The view must sit in a child frame that has a main frame; callers have to make sure of that.
CPrompter& CSendaric::Prompter() const
{
    return GetParentFrame()->GetMainFrame()->Prompter();
}

// A clock given in the options replaces the system time, for the log's time stamps as well as its
// suggested name.
QDateTime CSendaric::Now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTime();
}

void CSendaric::RefillPorts()
{
    // A device that returns keeps its selected port when it still has it.
    const int nKeepPort = m_nSelPort;
    // Cleared before the rows are rebuilt, so a port that no longer exists is not carried over.
    // With port 12 kept and 8 ports after the refill, nothing is selected again; with 16 ports,
    // row 11 is.
    m_nSelPort = 0;
    if (BoundDevice())
        m_ports.Refill(m_source, m_key);
    else
        m_ports.Clear();
    // Selecting the row in the shown list mirrors it and sets m_nSelPort.
    if (nKeepPort >= 1 && nKeepPort <= m_ports.PortCount())
        ShownList().SetItemSelected(nKeepPort - 1, true);
}

// The model decides which reports it takes and which rows changed; the mask of those taken goes
// back to the caller. Only changes reach the log, so a repeated status adds no line.
PortMask CSendaric::UpdatePortStatuses(std::span<const PortReport> reports)
{
    const CPortModel::StatusUpdate update = m_ports.UpdatePortStatuses(m_source, m_key, reports);
    for (const CPortModel::StatusChange& change : update.changes) {
        // Tested for each change, not once before the loop: a failed write in WriteLogEvent turns
        // logging off part-way through.
        if (m_bLogging)
            WriteLogEvent(change.nRow, change.demonStatus);
    }
    return update.taken;
}

void CSendaric::SetAllPortImages(int nImage)
{
    m_ports.SetAllImages(nImage);
}

// The rows and the selection stay, with the lamps at unknown. Because m_nSelPort is kept,
// RefillPorts can select the same port again after SetDevice has named a device.
void CSendaric::OnDeviceGone()
{
    m_key = {};
    SetAllPortImages(kUnknownStatusImage);
}

// Focus is set last, because hiding the list that had it makes Qt move the focus elsewhere.
void CSendaric::ShowList(CListControl* pShown)
{
    CListControl* pHidden = pShown == m_pListStat ? m_pListSet : m_pListStat;
    pShown->show();
    pHidden->hide();
    pShown->setFocus();
}

// Runs for a change in either list, with pMirror as the other one. Nothing is set when the mirror
// already agrees, which stops the two lists from answering each other. While m_bClearingShown is
// up, a deselection is not passed on, so the two lists can differ afterwards.
void CSendaric::OnItemChanged(CListControl* pMirror, int nRow, bool bSelected)
{
    // The other list takes over what is selected; a click on the empty part
    // of the shown list deselects in that list only.
    if (pMirror->IsItemSelected(nRow) != bSelected && (bSelected || !m_bClearingShown))
        pMirror->SetItemSelected(nRow, bSelected);
    // The list that raised the change is the one that is not the mirror; the selected port follows
    // that list.
    const CListControl* pSource = pMirror == m_pListSet ? m_pListStat : m_pListSet;
    const int nFirst = pSource->GetSelectedItem();
    // Rows count from 0 and ports from 1, which leaves 0 free for no selection: row 4 gives port
    // 5, and a negative row gives 0.
    m_nSelPort = nFirst >= 0 ? nFirst + 1 : 0;
}

CListControl& CSendaric::ShownList() const
{
    return m_pListStat->isHidden() ? *m_pListSet : *m_pListStat;
}

// Reads the shown list only. The hidden one may still hold a row that was deselected by a click on
// the empty part, and that port must not be acted on unseen.
QList<int> CSendaric::SelectedPorts() const
{
    QList<int> ports;
    for (int nRow : ShownList().GetSelectedItems())
        ports << nRow + 1;
    return ports;
}

void CSendaric::ResetSelectedPorts()
{
    ResetPorts(SelectedPorts());
}

// Sends one request per port, then makes a single announcement for the whole batch. An empty list
// or a missing device ends it before anything is sent or announced.
void CSendaric::ResetPorts(const QList<int>& ports)
{
    if (ports.isEmpty() || !BoundDevice())
        return;
    // A refusal (a broker that does not let this user reset) is shown when
    // it comes, in a notice: the refusals of several ports gather in one box.
    const QPointer<CSendaric> pThis(this);
    for (int nPort : ports)
        m_source.ResetCount(m_key, nPort, [pThis, nPort](const ResetResult& result) {
            if (result.bDone || !pThis)
                return;
            const QString text = QStringLiteral("Reset Count refused: ") + result.strRefusal;
            pThis->ShowStatus(text);
            pThis->Prompter().ShowNotice(QStringLiteral("Port %1: %2").arg(nPort).arg(text));
        });
    const QString what = ports.size() == 1 ? QStringLiteral("1 port") : QStringLiteral("%1 ports").arg(ports.size());
    m_source.AnnounceCommand(m_key, QStringLiteral("Reset Count: ") + what);
    // This does not wait for the answers; a refusal that comes later replaces the text.
    ShowStatus(QStringLiteral("Reset %1 of 1 device").arg(what));
}

void CSendaric::ShowStatus(const QString& strText)
{
    if (CMdiChildFrame* pFrame = GetParentFrame(); pFrame && pFrame->GetMainFrame())
        pFrame->GetMainFrame()->statusBar()->showMessage(strText);
}

void CSendaric::ShowPortMenu(const QPoint& globalPos)
{
    // A menu of its own each time, parented to the view, gone once closed.
    auto* pMenu = new QMenu(this);
    pMenu->setObjectName(QStringLiteral("portMenu"));
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    // The count and the enabled states are those at the moment the menu opens. The actions read
    // the selection again when they are chosen.
    const int nSelected = int(SelectedPorts().size());
    // Reset Count and DataScope need a live connection. Copy needs only selected rows, so the last
    // values of a device that has gone can still be copied.
    const bool bLive = ShowsConnectedDevice();
    AddMenuItem(*pMenu, "menuResetPorts",
                nSelected > 1 ? QStringLiteral("&Reset Count (%1 ports)...").arg(nSelected)
                              : QStringLiteral("&Reset Count..."),
                bLive && nSelected > 0, [this] { ConfirmResetSelectedPorts(); });
    AddMenuItem(*pMenu, "menuDataScope", QStringLiteral("&DataScope"), bLive && m_nSelPort != 0,
                [this] { OnDataScope(); });
    pMenu->addSeparator();
    QAction* pCopy = AddMenuItem(*pMenu, "menuCopy", QStringLiteral("&Copy"), nSelected > 0,
                                 [this] { QGuiApplication::clipboard()->setText(ShownList().SelectedItemsText()); });
    pCopy->setShortcut(QKeySequence::Copy);
    pMenu->popup(globalPos);
}

void CSendaric::ConfirmResetSelectedPorts()
{
    // Taken before the question, so the answer applies to the ports that were counted in it, even
    // if the selection changes while the box is open.
    const QList<int> ports = SelectedPorts();
    if (ports.isEmpty())
        return;
    const QString what = ports.size() == 1 ? QStringLiteral("1 port") : QStringLiteral("%1 ports").arg(ports.size());
    RunPrompt([&] {
        if (!Prompter().AskYesNo(QStringLiteral("Reset the data counts of %1 of this device?").arg(what)))
            return;
        // The device may have gone, or come back with fewer ports, meanwhile.
        QList<int> still;
        // Ports the device no longer has are dropped: with ports 3 and 12 chosen and 8 ports left,
        // only port 3 is reset. If none is left, ResetPorts returns at once.
        for (int nPort : ports) {
            if (nPort <= m_ports.PortCount())
                still << nPort;
        }
        if (ShowsConnectedDevice())
            ResetPorts(still);
    });
}

bool CSendaric::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // A click on the empty part of a list deselects its row, as in the
    // system's list; Qt's single selection would keep it.
    if (pEvent->type() == QEvent::MouseButtonPress) {
        for (CListControl* pList : {m_pListStat, m_pListSet}) {
            auto* pView = qobject_cast<QAbstractItemView*>(pList->ItemView());
            if (!pView || pWatched != pView->viewport())
                continue;
            const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
            if (!pView->indexAt(pMouse->position().toPoint()).isValid()) {
                const int nSelected = pList->GetSelectedItem();
                // The flag must be up while SetItemSelected raises ItemChanged, so that
                // OnItemChanged leaves the other list's row selected.
                m_bClearingShown = true;
                if (nSelected >= 0)
                    pList->SetItemSelected(nSelected, false);
                m_bClearingShown = false;
            }
        }
    }
    // The press is passed on, so the list still handles the click itself.
    return QWidget::eventFilter(pWatched, pEvent);
}

void CSendaric::OnDataScope()
{
    CMdiChildFrame* pFrame = GetParentFrame();
    if (!pFrame || !pFrame->GetMainFrame() || !BoundDevice())
        return;
    CMdiFrame& mainFrame = *pFrame->GetMainFrame();
    // Key and port are copied before the call, which may run a nested event loop: OnDeviceGone can
    // clear m_key there, and a new selection can change m_nSelPort.
    const DeviceKey key = m_key;
    const int nPort = m_nSelPort;
    RunPrompt([&] { OpenDataScopeForPort(mainFrame, m_source, key, nPort); });
}

// Prompts can nest, so a depth is counted instead of a flag. With two open, the inner one brings
// the depth from 2 to 1 and leaves a waiting close alone; the outer one reaches 0 and completes
// it, when no prompt is running any more. The close is the last step, so this method does not
// touch the view after it.
void CSendaric::RunPrompt(const std::function<void()>& prompt)
{
    ++m_nPromptDepth;
    prompt();
    --m_nPromptDepth;
    if (m_nPromptDepth == 0)
        CompletePendingClose();
}

void CSendaric::CompletePendingClose()
{
    auto* pDoc = dynamic_cast<CPortDoc*>(GetDocument());
    if (pDoc && pDoc->IsClosePending())
        pDoc->CloseDocument();
}

void CSendaric::LeaveDevice()
{
    // The key is emptied first, so a second run finds it invalid and returns. That makes it
    // possible to call this early and again from OnDestroy. If the source names another view for
    // the device, that view's windows and reports are left alone.
    const DeviceKey key = std::exchange(m_key, DeviceKey{});
    if (!key.IsValid() || m_source.PortView(key) != this)
        return;
    m_source.DetachPortWindow(this);
    if (IDeviceDocument* pScopeDoc = m_source.ScopeDoc(key))
        pScopeDoc->CloseDocument();
    // Reports for all ports stop only after the port window was detached and the device's
    // DataScope was asked to close.
    m_source.Stop(key, kAllPorts);
}

void CSendaric::OnDestroy()
{
    LeaveDevice();
    if (m_log.IsOpen()) {
        // Reached only when the document's close did not run the save; the
        // file is kept for the user (offered at the next start) rather than lost.
        m_log.Finish(nullptr);
        m_log = CRecorder();
        m_bLogging = false;
    }
}
