// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/overview_view.h"

#include "devlink/device_source.h"
#include "devlink/device_text.h"
#include "devlink/window_messages.h"
#include "overview/device_menu.h"
#include "overview/group_tree_access.h"
#include "overview/overview_texts.h"
#include "overview/shortcut_launch.h"
#include "platform/core/table_csv.h"
#include "platform/ui/child_frame.h"
#include "platform/ui/document.h"
#include "platform/ui/mdi_frame.h"
#include "res/command_ids.h"
#include "res/resource_tables.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QStatusBar>

namespace {

constexpr QSize kNormalImageSize(48, 48);
constexpr QSize kSmallImageSize(16, 16);
// Borders and a vertical scroll bar beside the columns.
constexpr int kListFrameAllowance = 24;
constexpr int kListHeight = 240;
// The all-devices list opens tall enough for a screenful of its rows.
constexpr int kAllDevicesListHeight = 480;
constexpr int kAwayRefreshMs = 10000;

} // namespace

CTavimoorNMSView::CTavimoorNMSView(OverviewHost host)
    : m_host(std::move(host)),
      m_model(*m_host.pSource, m_host.bAllDevices ? COverviewModel::Scope::AllDevices : COverviewModel::Scope::Group),
      m_pFilterBox(new QLineEdit),
      m_pStateBox(new QComboBox),
      m_actions(DeviceActionHost{m_host.pSource, m_host.pLauncher, m_host.pPrompter, m_host.openPortWindow,
                                 [this](const QString& strText) { ShowStatus(strText); }})
{
    setObjectName(QStringLiteral("overviewView"));
    setAccessibleName(m_host.bAllDevices ? QStringLiteral("All devices") : QStringLiteral("Devices of the group"));
    m_filter.setSourceModel(&m_model);
    SetModel(&m_filter);
    m_pFilterBox->setObjectName(QStringLiteral("overviewFilter"));
    m_pFilterBox->setPlaceholderText(QStringLiteral("Filter by name, location, IP, MAC or model"));
    m_pFilterBox->setAccessibleName(QStringLiteral("Device filter"));
    m_pFilterBox->setClearButtonEnabled(true);
    m_pStateBox->setObjectName(QStringLiteral("overviewState"));
    m_pStateBox->setAccessibleName(QStringLiteral("Device state"));
    m_pStateBox->addItems({QStringLiteral("All"), QStringLiteral("Connected"), QStringLiteral("Lost")});
    auto* pBar = new QWidget;
    auto* pBarLayout = new QHBoxLayout(pBar);
    pBarLayout->setContentsMargins(0, 0, 0, 0);
    pBarLayout->addWidget(m_pFilterBox, 1);
    pBarLayout->addWidget(m_pStateBox);
    AddTopBar(pBar);
    connect(m_pFilterBox, &QLineEdit::textChanged, this, &CTavimoorNMSView::OnFilterEdited);
    auto* pFind = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(pFind, &QShortcut::activated, m_pFilterBox, [this] {
        m_pFilterBox->setFocus(Qt::ShortcutFocusReason);
        m_pFilterBox->selectAll();
    });
    connect(m_pStateBox, &QComboBox::currentIndexChanged, this, [this](int nIndex) {
        m_filter.SetStateFilter(static_cast<COverviewFilterModel::State>(nIndex));
        ForgetHiddenSelection();
        ShowCount();
    });
    // While a filter is set the count follows devices that come and go.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_filter, signal, this, [this] {
            if (m_filter.IsFiltering())
                ShowCount();
        });
    connect(this, &CListControl::ItemChanged, this, &CTavimoorNMSView::OnItemChanged);
    connect(this, &CListControl::ItemDoubleClicked, this, [this] { OnDoubleClick(); });
    connect(this, &CListControl::ContextMenuRequested, this, &CTavimoorNMSView::ShowContextMenu);
    m_awayTimer.setInterval(kAwayRefreshMs);
    connect(&m_awayTimer, &QTimer::timeout, &m_model, &COverviewModel::RefreshAwayTimes);
    MapViewCommands();
}

QList<QByteArray> CTavimoorNMSView::SelectedMacs() const
{
    QList<QByteArray> macs;
    for (int nItem : GetSelectedItems())
        macs << GetItemText(nItem, kMacColumn).toLatin1();
    return macs;
}

void CTavimoorNMSView::ShowContextMenu(const QPoint& globalPos)
{
    // A menu of its own each time, parented to the view, gone once closed.
    auto* pMenu = new QMenu(this);
    pMenu->setObjectName(QStringLiteral("deviceMenu"));
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    FillDeviceMenu(*pMenu, m_actions, SelectedMacs(), [this] { return SelectedItemsText(); });
    pMenu->popup(globalPos);
}

void CTavimoorNMSView::ShowStatus(const QString& strText)
{
    CMdiChildFrame* pFrame = GetParentFrame();
    if (CMdiFrame* pMain = pFrame ? pFrame->GetMainFrame() : nullptr)
        pMain->statusBar()->showMessage(strText);
}

CTavimoorNMSView::~CTavimoorNMSView()
{
    // The list goes down after this object's members: it must not show them.
    SetModel(nullptr);
}

void CTavimoorNMSView::MapViewCommands()
{
    for (const auto& [nId, mode] :
         {std::pair{ID_VIEW_ICON, ViewMode::Icon}, std::pair{ID_VIEW_DETAIL, ViewMode::Report}}) {
        MapCommand(
            nId, [this, mode] { SetViewMode(mode); },
            [this, mode](CCmdUI& cmdUI) {
                cmdUI.Enable();
                cmdUI.SetCheck(GetViewMode() == mode);
            });
    }
    MapCommand(ID_EXPORT_CSV, [this] {
        SaveCsvFile(*m_host.pPrompter, TableCsv(m_filter), QStringLiteral("Save Device List"),
                    m_host.bAllDevices ? QStringLiteral("all-devices.csv") : QStringLiteral("devices.csv"),
                    QStringLiteral("The device list could not be saved."));
    });
    auto hasSelection = [this](CCmdUI& cmdUI) { cmdUI.Enable(m_selKey.IsValid()); };
    MapCommand(
        ID_WEB_CONFIGURATOR,
        [this] {
            if (const DeviceInfo* pInfo = m_host.pSource->InfoOf(SelectedDevice()))
                OpenWebConfigurator(*m_host.pLauncher, *m_host.pPrompter, IpText(pInfo->ip));
        },
        hasSelection);
    MapCommand(
        ID_TELNET,
        [this] {
            if (const DeviceInfo* pInfo = m_host.pSource->InfoOf(SelectedDevice()))
                OpenTelnet(*m_host.pLauncher, *m_host.pPrompter, IpText(pInfo->ip));
        },
        hasSelection);
}

QSize CTavimoorNMSView::sizeHint() const
{
    int nWidth = 0;
    for (int c = 0; c < ColumnCount(); ++c)
        nWidth += ColumnWidth(c);
    return {nWidth + kListFrameAllowance, m_host.bAllDevices ? kAllDevicesListHeight : kListHeight};
}

void CTavimoorNMSView::FitColumns()
{
    // A typical value of each column, which must fit as the heading does.
    static const char* const kSamples[] = {
        "DS-Plant-Line-07",
        "Building 4 Hall",
        "192.168.100.200",
        "00-90-e8-12-34-56",
        "Wed Jan 15 09:07:00 2003",
        "unknown",
        "48",
    };
    const int nIcon = 16 + 8;
    for (int c = 0; c < kOverviewColumnCount; ++c)
        FitColumnWidth(c, kOverviewColumns[std::size_t(c)].nWidth, QString::fromLatin1(kSamples[c]));
    if (m_model.GetScope() == COverviewModel::Scope::AllDevices) {
        FitColumnWidth(kOverviewGroupColumn, 100, QStringLiteral("Production-Line"));
        FitColumnWidth(kOverviewLastSeenColumn, 100, QStringLiteral("Wed Jan 15 09:07:00 2003"));
        FitColumnWidth(kOverviewAwayColumn, 60, QStringLiteral("23 h 59 min"));
        // Shown beside the name and the address; the columns keep their numbers.
        QHeaderView* pHeader = Header();
        pHeader->moveSection(pHeader->visualIndex(kOverviewGroupColumn), 1);
        pHeader->moveSection(pHeader->visualIndex(kOverviewCollectorColumn), 2);
        pHeader->moveSection(pHeader->visualIndex(kOverviewLastSeenColumn), 5);
        pHeader->moveSection(pHeader->visualIndex(kOverviewAwayColumn), 6);
        FitColumnWidth(kOverviewCollectorColumn, 80, QStringLiteral("site-north-3"));
        // Shown while some device comes from a collector (a fleet broker's).
        auto showCollectors = [this] {
            Header()->setSectionHidden(kOverviewCollectorColumn, !m_model.HasCollectors());
        };
        showCollectors();
        connect(&m_model, &QAbstractItemModel::rowsInserted, this, showCollectors);
        connect(&m_model, &QAbstractItemModel::rowsRemoved, this, showCollectors);
        connect(&m_model, &QAbstractItemModel::modelReset, this, showCollectors);
    }
    SetColumnWidth(0, ColumnWidth(0) + nIcon);
}

void CTavimoorNMSView::OnInitialUpdate()
{
    SetImageLists(CImageList(kNormalImageSize, DeviceImages()), CImageList(kSmallImageSize, DeviceImages()));
    FitColumns();
    EnableHeaderSorting();

    if (m_model.GetScope() == COverviewModel::Scope::AllDevices) {
        FillAllDevices();
        return;
    }
    // The main frame opens the window while its group is selected in the tree.
    m_baGroup = m_host.pTree->SelectedText();
    for (DeviceKey key : m_host.pSource->Devices()) {
        const DeviceInfo* pInfo = m_host.pSource->InfoOf(key);
        if (pInfo && FieldBytes(pInfo->group, kNameWidth) == m_baGroup)
            InsertDevice(true, key);
    }
    m_selKey = {};
    SetViewMode(ViewMode::Report);
}

void CTavimoorNMSView::FillAllDevices()
{
    m_model.SetLostTimeSource(m_host.lostTime);
    // Devices that named themselves, in the source's order, as a group's list fills.
    for (DeviceKey key : m_host.pSource->Devices()) {
        if (const std::optional<SourceDevice> device = m_host.pSource->Device(key); device && device->bIdentified)
            m_model.InsertDevice(false, key);
    }
    connect(&m_host.pSource->Notifier(), &CDeviceSourceNotifier::DeviceEventOccurred, this,
            &CTavimoorNMSView::OnDeviceEvent);
    m_awayTimer.start();
    m_selKey = {};
    SetViewMode(ViewMode::Report);
}

void CTavimoorNMSView::OnDeviceEvent(const DeviceEvent& event)
{
    switch (event.kind) {
    case DeviceEventKind::Lost:
        // A device whose collector went away is not lost: its row says so.
        if (const std::optional<SourceDevice> device = m_host.pSource->Device(event.key);
            device && device->state == SourceDeviceState::CollectorOffline)
            m_model.InsertDevice(false, event.key);
        else
            m_model.MarkLost(event.mac, event.time);
        break;
    case DeviceEventKind::ActivePorts: m_model.OnActivePortsChanged(kActivePortsColumn, event.key); break;
    case DeviceEventKind::Evicted:
    case DeviceEventKind::Removed:
        // The tree dropped the device: so does this list.
        while (m_model.FindRowByMac(event.mac) >= 0)
            m_model.DeleteFirstItemWithMac(event.mac);
        break;
    case DeviceEventKind::MacChanged:
        while (m_model.FindRowByMac(event.previous) >= 0)
            m_model.DeleteFirstItemWithMac(event.previous);
        m_model.InsertDevice(false, event.key);
        break;
    case DeviceEventKind::DemonStatus:
    case DeviceEventKind::Refused:
    case DeviceEventKind::Command: break;
    default:
        // Arrival, return and any fresh DeviceInfo: the row of the MAC, or a new one.
        m_model.InsertDevice(false, event.key);
        break;
    }
}

void CTavimoorNMSView::OnDestroy()
{
    // Links are cleared by what they point at, not by group name: a device
    // that changed its group may still name this window.
    auto* pDoc = dynamic_cast<IDeviceDocument*>(GetDocument());
    m_host.pSource->DetachOverview(pDoc, this);
    if (pDoc)
        m_host.pSource->GroupDocs().Remove(pDoc);
}

void CTavimoorNMSView::InsertDevice(bool bAppend, DeviceKey key)
{
    const DeviceInfo* pInfo = m_host.pSource->InfoOf(key);
    if (!pInfo)
        return;
    m_model.InsertDevice(bAppend, key);
    // A fresh report of the selected device keeps its row and selection:
    // the tracked key follows the device.
    if (!m_baSelectedMac.isEmpty() && m_baSelectedMac == MacText(*pInfo) && m_selKey.IsValid())
        m_selKey = key;
    m_host.pSource->AttachOverview(key, dynamic_cast<IDeviceDocument*>(GetDocument()), this);
}

void CTavimoorNMSView::OnActivePortsChanged(int nColumn, DeviceKey key)
{
    m_model.OnActivePortsChanged(nColumn, key);
}

void CTavimoorNMSView::DeleteFirstItemWithMac(const QByteArray& macText)
{
    m_model.DeleteFirstItemWithMac(macText);
}

void CTavimoorNMSView::SetImageForMac(const QByteArray& macText, int nImage)
{
    m_model.SetImageForMac(macText, nImage);
}

void CTavimoorNMSView::OnFilterEdited(const QString& text)
{
    m_filter.SetFilterText(text);
    ForgetHiddenSelection();
    ShowCount();
}

void CTavimoorNMSView::ForgetHiddenSelection()
{
    // A selected device that the filter hides is no longer the selection:
    // a double click must not open a window for a row nobody sees.
    if (GetSelectedItem() < 0) {
        m_selKey = {};
        m_baSelectedMac.clear();
    }
}

void CTavimoorNMSView::ShowCount()
{
    ShowStatus(m_filter.CountText());
}

void CTavimoorNMSView::OnItemChanged(int nItem, bool bSelected)
{
    if (!bSelected) {
        m_selKey = {};
        m_baSelectedMac.clear();
        return;
    }
    // The row's key as the model keeps it, not as the cell shows it.
    const QByteArray mac = m_model.MacOfRow(m_filter.mapToSource(m_filter.index(nItem, 0)).row());
    for (DeviceKey key : m_host.pSource->Devices()) {
        if (const DeviceInfo* pInfo = m_host.pSource->InfoOf(key); pInfo && MacText(*pInfo) == mac) {
            m_selKey = key;
            m_baSelectedMac = mac;
            return;
        }
    }
}

DeviceKey CTavimoorNMSView::SelectedDevice()
{
    if (!m_selKey.IsValid())
        return {};
    // A refresh or a reconnection may have dropped the device and another
    // may have its key now.
    if (const DeviceInfo* pInfo = m_host.pSource->InfoOf(m_selKey); pInfo && MacText(*pInfo) == m_baSelectedMac)
        return m_selKey;
    for (DeviceKey key : m_host.pSource->Devices()) {
        if (const DeviceInfo* pInfo = m_host.pSource->InfoOf(key); pInfo && MacText(*pInfo) == m_baSelectedMac) {
            m_selKey = key;
            return key;
        }
    }
    return {};
}

void CTavimoorNMSView::OnDoubleClick()
{
    if (const DeviceKey key = SelectedDevice(); key.IsValid() && m_host.openPortWindow)
        m_host.openPortWindow(key);
}
