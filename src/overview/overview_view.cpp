#include "overview/overview_view.h"

#include "devlink/device_link.h"
#include "devlink/device_text.h"
#include "overview/overview_texts.h"
#include "overview/shortcut_launch.h"
#include "platform/ui/document.h"
#include "res/command_ids.h"
#include "res/resource_tables.h"
#include "shell/group_tree_access.h"

namespace {

constexpr QSize kNormalImageSize(48, 48);
constexpr QSize kSmallImageSize(16, 16);
constexpr int kImageConnected = 0;
constexpr int kImageDisconnected = 1;
// Borders and a vertical scroll bar beside the columns.
constexpr int kListFrameAllowance = 24;
constexpr int kListHeight = 240;

bool IsValidSlot(int nSlot)
{
    return nSlot >= 0 && nSlot < kSlotCount;
}

} // namespace

CTavimoorNMSView::CTavimoorNMSView(OverviewHost host) : m_host(std::move(host))
{
    setObjectName(QStringLiteral("overviewView"));
    connect(this, &CListControl::ItemChanged, this, &CTavimoorNMSView::OnItemChanged);
    connect(this, &CListControl::ItemDoubleClicked, this, [this] { OnDoubleClick(); });
    MapViewCommands();
}

CTavimoorNMSView::~CTavimoorNMSView() = default;

void CTavimoorNMSView::MapViewCommands()
{
    for (const auto& [nId, mode] : {std::pair{ID_VIEW_ICON, ViewMode::Icon}, std::pair{ID_VIEW_DETAIL, ViewMode::Report}}) {
        MapCommand(
            nId, [this, mode] { SetViewMode(mode); },
            [this, mode](CCmdUI& cmdUI) {
                cmdUI.Enable();
                cmdUI.SetCheck(GetViewMode() == mode);
            });
    }
    auto hasSelection = [this](CCmdUI& cmdUI) { cmdUI.Enable(m_nSelSlot >= 0); };
    MapCommand(
        ID_WEB_CONFIGURATOR,
        [this] {
            if (const int nSlot = SelectedDeviceSlot(); nSlot >= 0)
                OpenWebConfigurator(*m_host.pLauncher, *m_host.pPrompter, IpText(m_host.pLink->Slot(nSlot).m_info.ip));
        },
        hasSelection);
    MapCommand(
        ID_TELNET,
        [this] {
            if (const int nSlot = SelectedDeviceSlot(); nSlot >= 0)
                OpenTelnet(*m_host.pLauncher, IpText(m_host.pLink->Slot(nSlot).m_info.ip));
        },
        hasSelection);
}

QSize CTavimoorNMSView::sizeHint() const
{
    int nWidth = 0;
    for (const OverviewColumn& column : kOverviewColumns)
        nWidth += column.nWidth;
    return {nWidth + kListFrameAllowance, kListHeight};
}

void CTavimoorNMSView::OnInitialUpdate()
{
    SetImageLists(CImageList(kNormalImageSize, DeviceImages()), CImageList(kSmallImageSize, DeviceImages()));
    for (int c = 0; c < kOverviewColumnCount; ++c)
        InsertColumn(c, QString::fromLatin1(kOverviewColumns[c].szHeading), Qt::AlignCenter, kOverviewColumns[c].nWidth);

    // The main frame opens the window while its group is selected in the tree.
    m_strGroup = m_host.pTree->SelectedText();
    for (int i = 0; i < kSlotCount; ++i) {
        const CDeviceSocket& slot = m_host.pLink->Slot(i);
        if (slot.IsInUse() && FieldBytes(slot.m_info.group, kNameWidth) == m_strGroup)
            InsertDevice(true, i);
    }
    m_nSelSlot = -1;
    SetViewMode(ViewMode::Report);
}

void CTavimoorNMSView::OnDestroy()
{
    // Links are cleared by what they point at, not by group name: a device
    // that changed its group may still name this window.
    auto* pDoc = dynamic_cast<IDeviceDocument*>(GetDocument());
    m_host.pLink->DetachOverview(pDoc, this);
    if (pDoc)
        m_host.pLink->GroupDocs().Remove(pDoc);
}

int CTavimoorNMSView::FindItemByMac(const QByteArray& macText, int nStart) const
{
    return FindItemByText(kMacColumn, QString::fromLatin1(macText), nStart);
}

void CTavimoorNMSView::InsertDevice(bool bAppend, int nSlot)
{
    if (!IsValidSlot(nSlot))
        return;
    CDeviceSocket& slot = m_host.pLink->Slot(nSlot);
    const QByteArray mac = MacText(slot.m_info);
    int nPosition = GetItemCount();
    bool bWasSelected = false;
    if (!bAppend) {
        if (const int nFound = FindItemByMac(mac); nFound >= 0) {
            bWasSelected = IsItemSelected(nFound);
            DeleteItem(nFound);
            nPosition = nFound;
        }
    }
    const auto texts = DeviceRowTexts(slot.m_info, slot.m_nActivePorts);
    nPosition = InsertItem(nPosition, texts[0], slot.m_bConnected ? kImageConnected : kImageDisconnected);
    for (int c = 1; c < kOverviewColumnCount; ++c)
        SetItemText(nPosition, c, texts[std::size_t(c)]);
    m_host.pLink->AttachOverview(nSlot, dynamic_cast<IDeviceDocument*>(GetDocument()), this);

    // A fresh report of the selected device keeps it selected.
    if (bWasSelected) {
        SetItemSelected(nPosition, true);
        m_nSelSlot = nSlot;
        m_selectedMac = mac;
    }
}

void CTavimoorNMSView::OnActivePortsChanged(int nColumn, int nSlot)
{
    if (!IsValidSlot(nSlot) || nColumn < 0 || nColumn >= kOverviewColumnCount)
        return;
    const CDeviceSocket& slot = m_host.pLink->Slot(nSlot);
    if (const int nItem = FindItemByMac(MacText(slot.m_info)); nItem >= 0)
        SetItemText(nItem, nColumn, QString::number(slot.m_nActivePorts));
}

void CTavimoorNMSView::DeleteFirstItemWithMac(const QByteArray& macText)
{
    if (const int nItem = FindItemByMac(macText); nItem >= 0)
        DeleteItem(nItem);
}

void CTavimoorNMSView::SetImageForMac(const QByteArray& macText, int nImage)
{
    for (int nItem = FindItemByMac(macText); nItem >= 0; nItem = FindItemByMac(macText, nItem + 1))
        SetItemImage(nItem, nImage);
}

void CTavimoorNMSView::OnItemChanged(int nItem, bool bSelected)
{
    if (!bSelected) {
        m_nSelSlot = -1;
        m_selectedMac.clear();
        return;
    }
    const QByteArray mac = GetItemText(nItem, kMacColumn).toLatin1();
    // Free slots keep their last DeviceInfo; only slots in use count.
    for (int i = 0; i < kSlotCount; ++i) {
        const CDeviceSocket& slot = m_host.pLink->Slot(i);
        if (slot.IsInUse() && MacText(slot.m_info) == mac) {
            m_nSelSlot = i;
            m_selectedMac = mac;
            return;
        }
    }
}

int CTavimoorNMSView::SelectedDeviceSlot()
{
    if (m_nSelSlot < 0)
        return -1;
    // A refresh or a reconnection may have freed the slot and another device
    // may hold it now.
    if (MacText(m_host.pLink->Slot(m_nSelSlot).m_info) == m_selectedMac)
        return m_nSelSlot;
    for (int i = 0; i < kSlotCount; ++i) {
        const CDeviceSocket& slot = m_host.pLink->Slot(i);
        if (slot.IsInUse() && MacText(slot.m_info) == m_selectedMac) {
            m_nSelSlot = i;
            return i;
        }
    }
    return -1;
}

void CTavimoorNMSView::OnDoubleClick()
{
    if (const int nSlot = SelectedDeviceSlot(); nSlot >= 0 && m_host.openPortWindow)
        m_host.openPortWindow(nSlot);
}
