// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/group_tree_dlg.h"

#include "devlink/device_source.h"
#include "devlink/device_text.h"
#include "overview/device_menu.h"
#include "overview/overview_filter_model.h"
#include "overview/overview_texts.h"
#include "platform/core/visible_text.h"
#include "res/resource_tables.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Keeps a tree of root, groups and devices in step with a device source, and remembers which node
// is current. Each node carries a number as its handle; m_itemOfHandle leads from the number to
// the item, and the source keeps the handle for each device, so a device's node is found without a
// walk. The source's calls add, mark or delete nodes; afterwards the touched group is counted and
// filtered again, and a deletion also re-reads the selection. The filter and the context menu go
// the other way, from a node to its device, by the key stored on the node.
constexpr int kHandleRole = Qt::UserRole + 1;
constexpr int kBytesRole = Qt::UserRole + 2;
constexpr int kImageRole = Qt::UserRole + 3;
constexpr int kKeyRole = Qt::UserRole + 4;
constexpr QSize kImageSize(32, 32);
// 118 by 95 dialog units of the template's 10-point System font (8 by 16).
constexpr QSize kTemplateSize(236, 190);

// Names alike up to where the bar cuts them tell apart by their tips: the
// whole name, the address and the location, and the collector it comes from.
void SetDeviceTip(QTreeWidgetItem* pNode, const SourceDevice& device)
{
    const DeviceInfo& info = device.info;
    // The four texts go into one arg() call, which fills the places in a single pass. With chained
    // calls, a device name that contains "%2" would itself be filled in.
    QString tip = QStringLiteral("%1\n%2  %3\n%4")
                      .arg(VisibleText(DisplayText(FieldBytes(info.name, kNameWidth))),
                           QString::fromLatin1(IpText(info.ip)), QString::fromLatin1(MacText(info)),
                           VisibleText(DisplayText(FieldBytes(info.location, kNameWidth))));
    if (!device.strCollector.isEmpty())
        tip += QStringLiteral("\nCollector: ") + VisibleText(device.strCollector);
    if (device.state == SourceDeviceState::CollectorOffline)
        tip += QStringLiteral("\ncollector offline");
    pNode->setToolTip(0, tip);
}

} // namespace

CGroupTreeDlg::CGroupTreeDlg(IDeviceSource& source, TreeOpenHandler postTreeOpen, QWidget* pParent)
    : QDialog(pParent, Qt::Widget),
      m_pFilterBox(new QLineEdit(this)),
      m_pTree(new QTreeWidget(this)),
      m_source(source),
      m_postTreeOpen(std::move(postTreeOpen))
{
    setObjectName(QStringLiteral("dialog131"));
    m_pTree->setObjectName(QStringLiteral("tree1001"));
    m_pTree->setHeaderHidden(true);
    m_pTree->setRootIsDecorated(true);
    // The second column holds a group's "(connected/total)".
    m_pTree->setColumnCount(2);
    // The count column keeps the width of its text and the names take the rest, so a narrow bar
    // cuts names and not counts.
    m_pTree->header()->setStretchLastSection(false);
    m_pTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_pTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_pTree->setIconSize(kImageSize);
    m_pTree->setMinimumSize(0, 0);
    // A double click on a group opens its overview and does nothing else.
    m_pTree->setExpandsOnDoubleClick(false);
    // The filter sees the tree's keys before the tree does, which lets eventFilter take Enter and
    // Shift+F10 away from it.
    m_pTree->installEventFilter(this);
    m_pTree->setAccessibleName(QStringLiteral("Groups and devices"));
    m_pTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in viewport coordinates, so the viewport and not the
    // tree maps it to the screen.
    connect(m_pTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowContextMenu(m_pTree->viewport()->mapToGlobal(pos)); });
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(2);
    m_pFilterBox->setObjectName(QStringLiteral("treeFilter"));
    m_pFilterBox->setPlaceholderText(QStringLiteral("Filter devices"));
    m_pFilterBox->setClearButtonEnabled(true);
    m_pFilterBox->setAccessibleName(QStringLiteral("Device filter"));
    connect(m_pFilterBox, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    pLayout->addWidget(m_pFilterBox);
    pLayout->addWidget(m_pTree);
    setMinimumSize(0, 0);

    // The order matters from here on: NewItem takes its icon from m_images, and the handlers
    // connected below compare against m_hRoot, so images and root come first.
    m_images = CImageList(kImageSize, TreeImages());
    QTreeWidgetItem* pRoot = NewItem(nullptr, "Groups", kTreeImageRoot);
    m_hRoot = HandleOf(pRoot);

    connect(m_pTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* pCurrent) { OnCurrentChanged(pCurrent); });
    connect(m_pTree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* pItem) { OnExpandedChanged(pItem, true); });
    connect(m_pTree, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* pItem) { OnExpandedChanged(pItem, false); });
    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this, [this] { OnDoubleClick(); });
}

CGroupTreeDlg::~CGroupTreeDlg()
{
    // The tree outlives this object's members while the widget goes down.
    disconnect(m_pTree, nullptr, this, nullptr);
}

QSize CGroupTreeDlg::sizeHint() const
{
    return kTemplateSize;
}

// Numbers the item, records it in the map and then hangs it into the tree. Counting starts at 1,
// which the root gets, so 0 stays free to mean a null handle. The raw bytes are stored next to the
// displayed text because group names are compared by their bytes.
QTreeWidgetItem* CGroupTreeDlg::NewItem(QTreeWidgetItem* pParent, const QByteArray& text, int nImage)
{
    auto* pItem = new QTreeWidgetItem(QStringList{DisplayText(text)});
    pItem->setData(0, kHandleRole, QVariant::fromValue(++m_nLastHandle));
    m_itemOfHandle.insert(m_nLastHandle, pItem);
    pItem->setData(0, kBytesRole, text);
    SetItemImage(pItem, nImage);
    if (pParent)
        pParent->addChild(pItem);
    else
        m_pTree->addTopLevelItem(pItem);
    return pItem;
}

// The image number is stored besides the icon because UpdateGroup reads it back to tell connected
// devices from lost ones.
void CGroupTreeDlg::SetItemImage(QTreeWidgetItem* pItem, int nImage)
{
    pItem->setData(0, kImageRole, nImage);
    pItem->setIcon(0, m_images.Icon(nImage));
}

// The handle is the item's number in the form of a pointer, not the address of anything, so it
// must not be dereferenced. ItemFromHandle turns it back.
TreeItemHandle CGroupTreeDlg::HandleOf(const QTreeWidgetItem* pItem) const
{
    if (!pItem)
        return nullptr;
    return reinterpret_cast<TreeItemHandle>(pItem->data(0, kHandleRole).value<quintptr>());
}

QTreeWidgetItem* CGroupTreeDlg::ItemFromHandle(TreeItemHandle hItem) const
{
    return hItem ? m_itemOfHandle.value(reinterpret_cast<quintptr>(hItem), nullptr) : nullptr;
}

// The handles of the whole subtree are forgotten first, while its nodes can still be read:
// deleting an item deletes its children too, and a handle left in the map would lead to freed
// memory.
void CGroupTreeDlg::DeleteItem(QTreeWidgetItem* pItem)
{
    const std::function<void(const QTreeWidgetItem*)> forget = [&](const QTreeWidgetItem* pNode) {
        m_itemOfHandle.remove(reinterpret_cast<quintptr>(HandleOf(pNode)));
        for (int i = 0; i < pNode->childCount(); ++i)
            forget(pNode->child(i));
    };
    forget(pItem);
    delete pItem;
}

int CGroupTreeDlg::ItemImage(TreeItemHandle hItem) const
{
    const QTreeWidgetItem* pItem = ItemFromHandle(hItem);
    // -1 marks an unknown handle, since 0 is the root's image.
    return pItem ? pItem->data(0, kImageRole).toInt() : -1;
}

QString CGroupTreeDlg::CountText(TreeItemHandle hItem) const
{
    const QTreeWidgetItem* pItem = ItemFromHandle(hItem);
    return pItem ? pItem->text(1) : QString();
}

int CGroupTreeDlg::ChildCount(TreeItemHandle hItem) const
{
    const QTreeWidgetItem* pItem = ItemFromHandle(hItem);
    return pItem ? pItem->childCount() : 0;
}

// Compares the stored bytes, so two names that look alike on screen but differ in a byte are two
// groups. Null means the group has no node yet.
QTreeWidgetItem* CGroupTreeDlg::FindGroup(const QByteArray& group) const
{
    QTreeWidgetItem* pRoot = ItemFromHandle(m_hRoot);
    for (int g = 0; g < pRoot->childCount(); ++g) {
        if (pRoot->child(g)->data(0, kBytesRole).toByteArray() == group)
            return pRoot->child(g);
    }
    return nullptr;
}

// The parent is read before the node goes. With one device in the group, the deletion leaves no
// children, the group goes too and the result is null; with two, the group stays and is returned
// for the caller to count again. The root is neither deleted nor returned, even when the node
// passed in is a group itself.
QTreeWidgetItem* CGroupTreeDlg::DeleteWithEmptyGroup(QTreeWidgetItem* pDevice)
{
    QTreeWidgetItem* pGroup = pDevice->parent();
    DeleteItem(pDevice);
    if (pGroup && HandleOf(pGroup) != m_hRoot && pGroup->childCount() == 0) {
        DeleteItem(pGroup);
        return nullptr;
    }
    return pGroup && HandleOf(pGroup) != m_hRoot ? pGroup : nullptr;
}

// Handles three cases: a node already in the right group is updated in place and keeps its handle,
// a node in another group is deleted and made anew, and a device without a node gets one. A key
// the source does not know changes nothing.
void CGroupTreeDlg::AddDevice(DeviceKey key)
{
    const std::optional<SourceDevice> device = m_source.Device(key);
    if (!device)
        return;
    const QByteArray group = FieldBytes(device->info.group, kNameWidth);
    const QByteArray name = FieldBytes(device->info.name, kNameWidth);

    if (QTreeWidgetItem* pNode = ItemFromHandle(m_source.TreeItem(key));
        pNode && pNode->parent() && HandleOf(pNode->parent()) != m_hRoot) {
        if (pNode->parent()->data(0, kBytesRole).toByteArray() == group) {
            pNode->setText(0, DisplayText(name));
            pNode->setData(0, kBytesRole, name);
            pNode->setData(0, kKeyRole, QVariant::fromValue(key.nValue));
            SetDeviceTip(pNode, *device);
            // A node marked lost becomes connected again here. This has to come before
            // UpdateGroup, which counts the images.
            SetItemImage(pNode, kTreeImageDevice);
            UpdateGroup(pNode->parent());
            return;
        }
        if (QTreeWidgetItem* pOld = DeleteWithEmptyGroup(pNode))
            UpdateGroup(pOld);
        // The old handle is dead after the deletion, so the link is cleared and the selection read
        // again before the new node is made.
        m_source.SetTreeItem(key, nullptr);
        TakeSelectionFromCurrent();
    }

    QTreeWidgetItem* pGroup = FindGroup(group);
    if (!pGroup) {
        QTreeWidgetItem* pRoot = ItemFromHandle(m_hRoot);
        pGroup = NewItem(pRoot, group, kTreeImageGroup);
        // The root is opened for each new group, so the group shows even if the user had closed
        // the root.
        pRoot->setExpanded(true);
    }
    QTreeWidgetItem* pNode = NewItem(pGroup, name, kTreeImageDevice);
    // The key and the source's link must both be set before UpdateGroup: with a filter active it
    // asks KeyOfNode, which accepts the node only if the two agree. Otherwise the new device could
    // be hidden although it matches.
    pNode->setData(0, kKeyRole, QVariant::fromValue(key.nValue));
    m_source.SetTreeItem(key, HandleOf(pNode));
    SetDeviceTip(pNode, *device);
    UpdateGroup(pGroup);
}

// The node is looked up before its link is cleared, as the link is the way to find it. A group
// emptied by this goes too, unlike in DeleteDeviceNode.
void CGroupTreeDlg::RemoveDevice(DeviceKey key)
{
    QTreeWidgetItem* pNode = ItemFromHandle(m_source.TreeItem(key));
    m_source.SetTreeItem(key, nullptr);
    if (pNode) {
        QTreeWidgetItem* pGroup = DeleteWithEmptyGroup(pNode);
        TakeSelectionFromCurrent();
        if (pGroup)
            UpdateGroup(pGroup);
    }
}

// The node stays and keeps its handle; with one of three devices lost, the group's "(3/3)" becomes
// "(2/3)". The tip is made again because it also tells whether the collector is offline.
void CGroupTreeDlg::MarkDisconnected(DeviceKey key)
{
    if (QTreeWidgetItem* pNode = ItemFromHandle(m_source.TreeItem(key))) {
        SetItemImage(pNode, kTreeImageDeviceLost);
        if (const std::optional<SourceDevice> device = m_source.Device(key))
            SetDeviceTip(pNode, *device);
        UpdateGroup(pNode->parent());
    }
}

// Leaves an emptied group in place, showing "(0/0)", until RefreshTree removes it.
void CGroupTreeDlg::DeleteDeviceNode(DeviceKey key)
{
    QTreeWidgetItem* pNode = ItemFromHandle(m_source.TreeItem(key));
    m_source.SetTreeItem(key, nullptr);
    if (pNode && HandleOf(pNode) != m_hRoot) {
        QTreeWidgetItem* pGroup = pNode->parent();
        DeleteItem(pNode);
        TakeSelectionFromCurrent();
        if (pGroup && HandleOf(pGroup) != m_hRoot)
            UpdateGroup(pGroup);
    }
}

void CGroupTreeDlg::RefreshTree()
{
    // Only a source that can drop its lost devices lets the tree forget them.
    if (m_source.Offers(SourceCapability::RemoveLost)) {
        for (DeviceKey key : m_source.Devices()) {
            const std::optional<SourceDevice> device = m_source.Device(key);
            if (!device || device->IsConnected())
                continue;
            // The node is deleted first, while the source still holds the link to it; then the
            // link and the device itself go.
            if (QTreeWidgetItem* pNode = ItemFromHandle(m_source.TreeItem(key)); pNode && HandleOf(pNode) != m_hRoot)
                DeleteWithEmptyGroup(pNode);
            m_source.SetTreeItem(key, nullptr);
            m_source.RemoveLostDevice(key);
        }
    }
    QTreeWidgetItem* pRoot = ItemFromHandle(m_hRoot);
    // Runs backwards because a deletion moves the later groups up: going forwards, deleting group
    // 1 would put group 2 in its place and skip it.
    for (int g = pRoot->childCount() - 1; g >= 0; --g) {
        if (pRoot->child(g)->childCount() == 0)
            DeleteItem(pRoot->child(g));
    }
    TakeSelectionFromCurrent();
    UpdateGroupCounts();
}

bool CGroupTreeDlg::SelectGroup(const QByteArray& group)
{
    QTreeWidgetItem* pGroup = FindGroup(group);
    if (!pGroup || pGroup->childCount() == 0)
        return false;
    // The change reaches OnCurrentChanged before this call returns, so m_baSelected can be
    // compared right after it. A group that was current already sends no signal, but its bytes are
    // stored from before.
    m_pTree->setCurrentItem(pGroup);
    return m_baSelected == group;
}

// Counts by image and includes nodes the filter hides: three devices, one of them lost, give
// "(2/3)" whatever is shown. Call it after the images, keys and links of the group's devices are
// set.
void CGroupTreeDlg::UpdateGroup(QTreeWidgetItem* pGroup)
{
    int nConnected = 0;
    for (int d = 0; d < pGroup->childCount(); ++d)
        nConnected += pGroup->child(d)->data(0, kImageRole).toInt() == kTreeImageDevice ? 1 : 0;
    pGroup->setText(1, QStringLiteral("(%1/%2)").arg(nConnected).arg(pGroup->childCount()));
    // Unfiltered, every node shows already: the filter's last edit unhid them.
    if (const QString strFilter = m_pFilterBox->text().trimmed(); !strFilter.isEmpty())
        FilterGroup(pGroup, strFilter);
}

void CGroupTreeDlg::UpdateGroupCounts()
{
    QTreeWidgetItem* pRoot = ItemFromHandle(m_hRoot);
    for (int g = 0; g < pRoot->childCount(); ++g)
        UpdateGroup(pRoot->child(g));
}

bool CGroupTreeDlg::DeviceMatchesFilter(const QTreeWidgetItem* pDevice) const
{
    const std::optional<SourceDevice> device = m_source.Device(KeyOfNode(pDevice));
    if (!device)
        return false;
    // These are the columns kFilteredColumns names for the overview list. Change both together, or
    // the two filters find different devices.
    const auto texts = DeviceRowTexts(device->info, device->nActivePorts);
    return TextsMatchFilter({texts[0], texts[1], texts[2], texts[kMacColumn], texts[5]},
                            m_pFilterBox->text().trimmed());
}

// Also runs when the text becomes empty, and that run is what shows the hidden nodes again.
void CGroupTreeDlg::ApplyFilter()
{
    const QString strFilter = m_pFilterBox->text().trimmed();
    QTreeWidgetItem* pRoot = ItemFromHandle(m_hRoot);
    for (int g = 0; g < pRoot->childCount(); ++g)
        FilterGroup(pRoot->child(g), strFilter);
}

// With three devices and one match, two are hidden and the group is opened to show the third; with
// no match the group is hidden as well. An empty filter shows all of them but does not close
// groups that were opened here.
void CGroupTreeDlg::FilterGroup(QTreeWidgetItem* pGroup, const QString& strFilter)
{
    const bool bFiltering = !strFilter.isEmpty();
    int nShown = 0;
    for (int d = 0; d < pGroup->childCount(); ++d) {
        QTreeWidgetItem* pDevice = pGroup->child(d);
        const bool bShown = !bFiltering || DeviceMatchesFilter(pDevice);
        pDevice->setHidden(!bShown);
        nShown += bShown ? 1 : 0;
    }
    // A group without devices stays until the tree is refreshed, as it does unfiltered.
    pGroup->setHidden(bFiltering && nShown == 0);
    if (bFiltering && nShown > 0)
        pGroup->setExpanded(true);
}

// Copies the handle and bytes out of the item, so the selection can be read without touching the
// tree. No current item clears both.
void CGroupTreeDlg::OnCurrentChanged(QTreeWidgetItem* pCurrent)
{
    m_hSelected = HandleOf(pCurrent);
    m_baSelected = pCurrent ? pCurrent->data(0, kBytesRole).toByteArray() : QByteArray();
}

void CGroupTreeDlg::TakeSelectionFromCurrent()
{
    // Deleting the highlighted node moves Qt's highlight to a neighbour;
    // the selection is what the tree shows.
    OnCurrentChanged(m_pTree->currentItem());
}

void CGroupTreeDlg::OnExpandedChanged(QTreeWidgetItem* pItem, bool bExpanded)
{
    if (pItem->parent() && HandleOf(pItem->parent()) == m_hRoot)
        SetItemImage(pItem, bExpanded ? kTreeImageGroupOpen : kTreeImageGroup);
}

// A node with children is reported as null, meaning the selected group; a node without children is
// reported by its handle. The handle and not the item is passed on, so a receiver that runs later
// can find out that the node is gone.
void CGroupTreeDlg::OnDoubleClick()
{
    if (!m_hSelected || m_hSelected == m_hRoot || !m_postTreeOpen)
        return;
    const QTreeWidgetItem* pItem = ItemFromHandle(m_hSelected);
    if (!pItem)
        return;
    m_postTreeOpen(pItem->childCount() > 0 ? nullptr : m_hSelected);
}

void CGroupTreeDlg::SetDeviceActions(DeviceActionHost host)
{
    m_pActions = std::make_unique<CDeviceActions>(std::move(host));
}

DeviceKey CGroupTreeDlg::KeyOfNode(const QTreeWidgetItem* pDevice) const
{
    // The node keeps its device's key; it counts while the source still
    // names this node for that device.
    const DeviceKey key{pDevice->data(0, kKeyRole).value<std::uint64_t>()};
    return key.IsValid() && m_source.TreeItem(key) == HandleOf(pDevice) ? key : DeviceKey{};
}

QByteArray CGroupTreeDlg::MacOfNode(const QTreeWidgetItem* pDevice) const
{
    const DeviceInfo* pInfo = m_source.InfoOf(KeyOfNode(pDevice));
    return pInfo ? MacText(*pInfo) : QByteArray();
}

// A device counts once even when both it and its group are selected. Devices hidden by the filter
// and nodes without a known MAC are left out. Testing the device nodes is enough, as FilterGroup
// hides a group only when its devices are all hidden.
QList<QByteArray> CGroupTreeDlg::SelectedMacs() const
{
    QList<QByteArray> macs;
    const auto add = [&](const QTreeWidgetItem* pDevice) {
        const QByteArray mac = MacOfNode(pDevice);
        if (!mac.isEmpty() && !macs.contains(mac) && !pDevice->isHidden())
            macs << mac;
    };
    QTreeWidgetItem* pRoot = ItemFromHandle(m_hRoot);
    const bool bAll = pRoot->isSelected();
    for (int g = 0; g < pRoot->childCount(); ++g) {
        const QTreeWidgetItem* pGroup = pRoot->child(g);
        for (int d = 0; d < pGroup->childCount(); ++d) {
            if (bAll || pGroup->isSelected() || pGroup->child(d)->isSelected())
                add(pGroup->child(d));
        }
    }
    return macs;
}

// The heading line is there even with nothing selected. A device the source no longer finds by its
// MAC is skipped.
QString CGroupTreeDlg::SelectedDevicesText() const
{
    QStringList lines{QStringLiteral("Name\tGroup\tIP Address\tMAC Address")};
    for (const QByteArray& mac : SelectedMacs()) {
        if (const DeviceInfo* pInfo = m_source.InfoOf(m_source.FindByMac(mac))) {
            lines << QStringList{VisibleText(DisplayText(FieldBytes(pInfo->name, kNameWidth))),
                                 VisibleText(DisplayText(FieldBytes(pInfo->group, kNameWidth))),
                                 QString::fromLatin1(IpText(pInfo->ip)), QString::fromLatin1(mac)}
                         .join(QLatin1Char('\t'));
        }
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void CGroupTreeDlg::ShowContextMenu(const QPoint& globalPos)
{
    if (!m_pActions)
        return;
    // popup() returns at once, so the menu lives on the heap and deletes itself on closing. The
    // MACs are those selected now, while the text is made from the selection at the time the
    // function is called.
    auto* pMenu = new QMenu(this);
    pMenu->setObjectName(QStringLiteral("deviceMenu"));
    pMenu->setAttribute(Qt::WA_DeleteOnClose);
    FillDeviceMenu(*pMenu, *m_pActions, SelectedMacs(), [this] { return SelectedDevicesText(); });
    pMenu->popup(globalPos);
}

bool CGroupTreeDlg::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Enter on a node does what a double click does; Shift+F10 opens the
    // context menu as the Menu key does.
    if (pWatched == m_pTree && pEvent->type() == QEvent::KeyPress) {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        if (pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter) {
            OnDoubleClick();
            return true;
        }
        if (pKey->key() == Qt::Key_F10 && pKey->modifiers() == Qt::ShiftModifier) {
            // Without a visible current item the rectangle is invalid, and the menu opens at the
            // top left corner of the viewport.
            const QRect rect = m_pTree->visualItemRect(m_pTree->currentItem());
            ShowContextMenu(m_pTree->viewport()->mapToGlobal(rect.isValid() ? rect.center() : QPoint(0, 0)));
            return true;
        }
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

void CGroupTreeDlg::keyPressEvent(QKeyEvent* pEvent)
{
    // A child dialog must not close on Enter or Esc.
    switch (pEvent->key()) {
    // QDialog would press a default button on Enter and reject on Esc, which hides the dialog and
    // would leave the bar empty.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: pEvent->accept(); return;
    default: QDialog::keyPressEvent(pEvent);
    }
}
