// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/workspace.h"

#include "datascope/data_scope_open.h"
#include "datascope/data_scope_view.h"
#include "devlink/device_text.h"
#include "overview/group_tree_access.h"
#include "overview/overview_view.h"
#include "platform/core/profile.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/doc_template.h"
#include "platform/ui/document.h"
#include "platform/ui/window_arrangement.h"
#include "settings/settings_keys.h"
#include "shell/main_frame.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeView>

namespace {

const QString kSection = QStringLiteral("Window");
const QString kEntry = QStringLiteral("Workspace");
// Positions in the frame's template list, in the order in which RegisterDocTemplates fills it:
// overview 0, port 1, DataScope 2, all devices 3. They must follow any change of that order.
constexpr int kOverviewPosition = 0;
constexpr int kPortPosition = 1;
constexpr int kAllDevicesPosition = 3;

// The windows of the main frame outside its window area, by the names of
// their parts.
struct ToolWindowParts {
    WorkspaceKind kind;
    const char* szList;
    const char* szFilter;
    const char* szState; // a combo box kept as the state, or null
};
// OpenWindows saves the tool windows by this table and Offer restores them by it. The strings are
// object names, so renaming a widget in one of these windows must be repeated here.
constexpr ToolWindowParts kToolWindows[] = {
    {WorkspaceKind::DeviceEvents, "eventList", "eventFilter", "eventRange"},
    {WorkspaceKind::AllPorts, "portList", "portFilter", nullptr},
};

// Any kind but DeviceEvents gives the all-ports window, so only kinds from kToolWindows may be
// passed. The result can be null while the window does not exist.
QWidget* ToolWindow(CMainFrame& frame, WorkspaceKind kind)
{
    return kind == WorkspaceKind::DeviceEvents ? frame.DeviceEventsWindow() : frame.AllPortsWindow();
}

WorkspaceWindow ToolWindowState(const ToolWindowParts& parts, const QWidget& window)
{
    WorkspaceWindow state;
    state.kind = parts.kind;
    state.geometry = window.geometry();
    // A part that is not found leaves its field at the default, and the rest of the window is
    // still saved.
    if (auto* pList = window.findChild<QTreeView*>(QLatin1String(parts.szList)))
        state.header = pList->header()->saveState();
    if (auto* pFilter = window.findChild<QLineEdit*>(QLatin1String(parts.szFilter)))
        state.filter = pFilter->text();
    if (auto* pState = parts.szState ? window.findChild<QComboBox*>(QLatin1String(parts.szState)) : nullptr)
        state.nState = pState->currentIndex();
    return state;
}

// Null means that the kind is no tool window; Offer uses this to sort the entries.
const ToolWindowParts* ToolWindowPartsOf(WorkspaceKind kind)
{
    for (const ToolWindowParts& parts : kToolWindows) {
        if (parts.kind == kind)
            return &parts;
    }
    return nullptr;
}

void ApplyToolWindow(const ToolWindowParts& parts, QWidget& window, const WorkspaceWindow& state)
{
    if (state.geometry.isValid())
        window.setGeometry(state.geometry);
    auto* pList = window.findChild<QTreeView*>(QLatin1String(parts.szList));
    // Restoring the header brings back the sort arrow but not the order of the rows, so the list
    // is sorted again by the restored column. A section of -1 means that no column was sorted.
    if (pList && !state.header.isEmpty() && pList->header()->restoreState(state.header) && pList->isSortingEnabled()
        && pList->header()->sortIndicatorSection() >= 0)
        pList->sortByColumn(pList->header()->sortIndicatorSection(), pList->header()->sortIndicatorOrder());
    if (auto* pFilter = window.findChild<QLineEdit*>(QLatin1String(parts.szFilter)))
        pFilter->setText(state.filter);
    if (auto* pState = parts.szState ? window.findChild<QComboBox*>(QLatin1String(parts.szState)) : nullptr)
        pState->setCurrentIndex(state.nState);
}

// Compares template pointers, because the overview and the all-devices list share a resource id. A
// null document or an unlisted template gives -1, which matches no position.
int TemplatePosition(CMainFrame& frame, const CDocument* pDoc)
{
    for (int i = 0; pDoc && i < frame.Templates().Count(); ++i) {
        if (frame.Templates().At(i) == pDoc->GetDocTemplate())
            return i;
    }
    return -1;
}

} // namespace

CWorkspace::CWorkspace(CMainFrame& frame) : QObject(&frame), m_frame(frame)
{
    // Told from inside the source: the windows open once its handling is done.
    connect(&frame.Source().Notifier(), &CDeviceSourceNotifier::DeviceEventOccurred, this,
            [this](const DeviceEvent& event) {
                // The queued call runs from the event loop, after the source has returned from
                // telling the event. With nothing pending, no call is queued at all. Other kinds
                // of event are passed over, as only a device that connects or returns can let a
                // waiting window open.
                if (!m_pending.empty()
                    && (event.kind == DeviceEventKind::Connected || event.kind == DeviceEventKind::Returned))
                    QMetaObject::invokeMethod(this, &CWorkspace::OpenPending, Qt::QueuedConnection);
            });
}

std::vector<WorkspaceWindow> CWorkspace::OpenWindows() const
{
    std::vector<WorkspaceWindow> windows;
    for (QMdiSubWindow* pSub : m_frame.MdiArea()->subWindowList(QMdiArea::CreationOrder)) {
        auto* pChild = qobject_cast<CMdiChildFrame*>(pSub);
        CDocument* pDoc = pChild ? pChild->GetDocument() : nullptr;
        CView* pView = pDoc ? pDoc->FirstView() : nullptr;
        if (!pView)
            continue;
        WorkspaceWindow window;
        // A maximized or minimized window is saved with its normal geometry; otherwise it would
        // come back as an ordinary window of the size of the whole area or of a title bar.
        window.geometry = pSub->isMaximized() || pSub->isMinimized() ? pSub->normalGeometry() : pSub->geometry();
        const int nPosition = TemplatePosition(m_frame, pDoc);
        if (auto* pList = dynamic_cast<CTavimoorNMSView*>(pView)) {
            // Both lists use the same view class, so only the template's position tells them
            // apart. This test comes before the port test because the class already settles it.
            window.kind = nPosition == kAllDevicesPosition ? WorkspaceKind::AllDevices : WorkspaceKind::GroupOverview;
            window.key = pList->Group();
            window.header = pList->Header()->saveState();
            window.filter = pList->FilterBox()->text();
            window.nState = pList->StateBox()->currentIndex();
        } else if (nPosition == kPortPosition) {
            window.kind = WorkspaceKind::PortWindow;
            IDeviceSource& source = m_frame.Source();
            // A port view is matched to its device by asking the source for each device's view.
            // The cast goes across from the IPortSink interface to CView, so that the same object
            // is compared. What is saved is the MAC text, by which ConnectedDevice finds the
            // device again in the next session.
            for (DeviceKey key : source.Devices()) {
                IPortSink* pPort = source.PortView(key);
                if (pPort && dynamic_cast<CView*>(pPort) == pView)
                    window.key = MacText(*source.InfoOf(key));
            }
            if (window.key.isEmpty())
                continue; // a window whose device is gone
        } else if (auto* pScope = dynamic_cast<CDataScopeView*>(pView); pScope && pScope->GetDevice().IsValid()) {
            // A replayed capture file watches no device and is not kept.
            const DeviceInfo* pInfo = m_frame.Source().InfoOf(pScope->GetDevice());
            // Kept only if it is the very view the source has registered for the device.
            if (!pInfo || m_frame.Source().ScopeView(pScope->GetDevice()) != pScope)
                continue;
            window.kind = WorkspaceKind::DataScope;
            window.key = MacText(*pInfo);
            window.nPort = pScope->GetPort();
        } else {
            continue;
        }
        windows.push_back(window);
    }
    // Tool windows follow the windows of the area, which stand in creation order. A hidden one
    // counts as closed.
    for (const ToolWindowParts& parts : kToolWindows) {
        if (QWidget* pWindow = ToolWindow(m_frame, parts.kind); pWindow && pWindow->isVisible())
            windows.push_back(ToolWindowState(parts, *pWindow));
    }
    return windows;
}

// Must run while the windows are still open, since the list is taken from the live window area.
// Afterwards it would find none and empty the entry.
void CWorkspace::Save()
{
    const std::vector<WorkspaceWindow> windows = OpenWindows();
    // A session that ends without windows leaves no entry, or empties the last one.
    if (!windows.empty())
        WriteProfileString(kSection, kEntry, WorkspaceText(windows));
    else if (!GetProfileString(kSection, kEntry, QString()).isEmpty())
        WriteProfileString(kSection, kEntry, QString());
}

void CWorkspace::Offer()
{
    // An empty or missing entry gives no windows, and then the user is not asked.
    std::vector<WorkspaceWindow> windows = ParseWorkspace(GetProfileString(kSection, kEntry, QString()));
    const std::uint32_t nRule = ReadSettingNumber(Setting::RestoreWorkspace);
    if (windows.empty() || nRule == kRestoreNever)
        return;
    // kRestoreAlways opens without asking and kRestoreNever has returned above; any other stored
    // number leads to the question. A "no" leaves the stored entry as it is.
    if (nRule != kRestoreAlways
        && !m_frame.Prompter().AskYesNo(
            QStringLiteral("Open the %1 windows of the last session again?").arg(windows.size())))
        return;
    for (const WorkspaceWindow& window : windows) {
        // The all-devices list and the tool windows open at once, as they depend on no particular
        // device or group. The others go through m_pending, since their group or device may not be
        // there yet.
        if (window.kind == WorkspaceKind::AllDevices) {
            m_frame.OpenAllDevices();
            CDocTemplate* pTemplate = m_frame.Templates().At(kAllDevicesPosition);
            // The view is looked up through the template, because opening the list returns nothing
            // here that could be used.
            if (pTemplate && !pTemplate->Documents().empty())
                if (auto* pList = dynamic_cast<CTavimoorNMSView*>(pTemplate->Documents().front()->FirstView()))
                    ApplyList(*pList, window);
        } else if (const ToolWindowParts* pParts = ToolWindowPartsOf(window.kind)) {
            if (window.kind == WorkspaceKind::DeviceEvents)
                m_frame.OpenDeviceEvents();
            else
                m_frame.OpenAllPorts();
            if (QWidget* pWindow = ToolWindow(m_frame, window.kind))
                ApplyToolWindow(*pParts, *pWindow, window);
        } else {
            m_pending.push_back(window);
        }
    }
    OpenPending();
}

void CWorkspace::OpenPending()
{
    std::vector<WorkspaceWindow> waiting;
    // The list is emptied before the first window opens, so an entry added by a call made on the
    // way lands in the fresh m_pending and is not lost. Entries that fail are gathered in waiting
    // and tried again at the next connection: of three entries with one opened, two stay.
    for (const WorkspaceWindow& window : std::exchange(m_pending, {})) {
        // The kinds Offer handles itself never get here, so what is neither a group nor a
        // DataScope is taken as a port window.
        const bool bOpened = window.kind == WorkspaceKind::GroupOverview ? OpenGroup(window)
                             : window.kind == WorkspaceKind::DataScope   ? OpenScope(window)
                                                                         : OpenPort(window);
        if (!bOpened)
            waiting.push_back(window);
    }
    // Windows that came while these opened wait with them.
    waiting.insert(waiting.end(), m_pending.begin(), m_pending.end());
    m_pending = std::move(waiting);
}

// For the three Open functions true means that the entry is settled and false that it should wait,
// so true does not always mean that a window was opened.
bool CWorkspace::OpenGroup(const WorkspaceWindow& window)
{
    IGroupTree* pTree = m_frame.GroupTree();
    if (m_frame.GroupDocs().Find(window.key) >= 0)
        return true; // open already
    // OpenGroupOverview takes no group, so the group has to be selected in the tree first. While
    // the tree lacks the group, the entry waits.
    if (!pTree || !pTree->SelectGroup(window.key))
        return false;
    m_frame.OpenGroupOverview();
    // Looks again to make sure that the overview really opened; if not, the entry is kept for
    // another try.
    const int nRow = m_frame.GroupDocs().Find(window.key);
    if (nRow < 0)
        return false;
    if (auto* pList = dynamic_cast<CTavimoorNMSView*>(m_frame.GroupDocs().Row(nRow).pView))
        ApplyList(*pList, window);
    return true;
}

// Turns a saved MAC text into a key of this session. With no match the key returned is invalid,
// which the callers take as a reason to wait.
DeviceKey CWorkspace::ConnectedDevice(const QByteArray& macText) const
{
    IDeviceSource& source = m_frame.Source();
    for (DeviceKey key : source.Devices()) {
        const std::optional<SourceDevice> device = source.Device(key);
        // Only once its identity is handled: before that it may still be
        // merged with its earlier slot, and it has no node in the tree yet.
        if (device && device->bAnnounced && device->bIdentified && device->IsConnected()
            && MacText(device->info) == macText)
            return key;
    }
    return {};
}

bool CWorkspace::OpenPort(const WorkspaceWindow& window)
{
    const DeviceKey key = ConnectedDevice(window.key);
    if (!key.IsValid())
        return false;
    m_frame.OpenPortWindowOf(key);
    // Placing is optional: if the source has no port view afterwards, the entry still counts as
    // settled and is not tried again.
    if (auto* pView = dynamic_cast<CView*>(m_frame.Source().PortView(key)))
        Place(pView->GetParentFrame(), window.geometry);
    return true;
}

bool CWorkspace::OpenScope(const WorkspaceWindow& window)
{
    const DeviceKey key = ConnectedDevice(window.key);
    if (!key.IsValid())
        return false;
    // A device with fewer ports now, or watched already (one DataScope a
    // device), gets none: its window is not kept waiting.
    const DeviceInfo* pInfo = m_frame.Source().InfoOf(key);
    // A window saved for port 6 on a device that now has 4 ports gives 6 > 4, so the entry is
    // dropped by returning true. Returning false would try it in vain at every later connection.
    if (!pInfo || window.nPort > pInfo->portCount || m_frame.Source().ScopeView(key))
        return true;
    if (CDataScopeView* pView = OpenDataScopeForPort(m_frame, m_frame.Source(), key, window.nPort))
        Place(pView->GetParentFrame(), window.geometry);
    return true;
}

// Shared by the group overviews and the all-devices list. Setting the filter text and the state
// box goes through the same widgets the user works with, so the view shows the values it filters
// by.
void CWorkspace::ApplyList(CTavimoorNMSView& view, const WorkspaceWindow& window)
{
    QHeaderView* pHeader = view.Header();
    // The restored header only shows the sort column; the filter model has to be sorted by it in a
    // step of its own. An empty or rejected header leaves the present order.
    if (!window.header.isEmpty() && pHeader->restoreState(window.header) && pHeader->sortIndicatorSection() >= 0)
        view.Filter().sort(pHeader->sortIndicatorSection(), pHeader->sortIndicatorOrder());
    view.FilterBox()->setText(window.filter);
    view.StateBox()->setCurrentIndex(window.nState);
    Place(view.GetParentFrame(), window.geometry);
}

void CWorkspace::Place(QWidget* pFrame, const QRect& geometry)
{
    if (!pFrame || !geometry.isValid())
        return;
    // The window area may be smaller than in the last session, so the saved rectangle is fitted
    // into its present size, with regard to the frame's minimum size. Without a valid rectangle
    // the window stays where it was opened.
    pFrame->setGeometry(FitRectInArea(geometry, m_frame.MdiArea()->viewport()->size(), pFrame->minimumSize()));
}
