// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/group_tree_dlg.h"

#include "devlink/device_link.h"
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

constexpr int kHandleRole = Qt::UserRole + 1;
constexpr int kBytesRole = Qt::UserRole + 2;
constexpr int kImageRole = Qt::UserRole + 3;
constexpr QSize kImageSize(32, 32);
// 118 by 95 dialog units of the template's 10-point System font (8 by 16).
constexpr QSize kTemplateSize(236, 190);

bool IsValidSlot(int nSlot)
{
    return nSlot >= 0 && nSlot < kSlotCount;
}

// Names alike up to where the bar cuts them tell apart by their tips: the
// whole name, the address and the location.
void SetDeviceTip(QTreeWidgetItem* pNode, const DeviceInfo& info)
{
    pNode->setToolTip(0, QStringLiteral("%1\n%2  %3\n%4")
                             .arg(VisibleText(DisplayText(FieldBytes(info.name, kNameWidth))),
                                  QString::fromLatin1(IpText(info.ip)), QString::fromLatin1(MacText(info)),
                                  VisibleText(DisplayText(FieldBytes(info.location, kNameWidth)))));
}

} // namespace

CGroupTreeDlg::CGroupTreeDlg(CDeviceLink& link, TreeOpenHandler postTreeOpen, QWidget* pParent)
    : QDialog(pParent, Qt::Widget),
      m_pFilterBox(new QLineEdit(this)),
      m_pTree(new QTreeWidget(this)),
      m_link(link),
      m_postTreeOpen(std::move(postTreeOpen))
{
    setObjectName(QStringLiteral("dialog131"));
    m_pTree->setObjectName(QStringLiteral("tree1001"));
    m_pTree->setHeaderHidden(true);
    m_pTree->setRootIsDecorated(true);
    // The second column holds a group's "(connected/total)".
    m_pTree->setColumnCount(2);
    m_pTree->header()->setStretchLastSection(false);
    m_pTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_pTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_pTree->setIconSize(kImageSize);
    m_pTree->setMinimumSize(0, 0);
    // A double click on a group opens its overview and does nothing else.
    m_pTree->setExpandsOnDoubleClick(false);
    m_pTree->installEventFilter(this);
    m_pTree->setAccessibleName(QStringLiteral("Groups and devices"));
    m_pTree->setContextMenuPolicy(Qt::CustomContextMenu);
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

    m_images = CImageList(kImageSize, TreeImages());
    QTreeWidgetItem* pRoot = NewItem(nullptr, "Groups", kTreeImageRoot);
    m_hRoot = HandleOf(pRoot);

    connect(m_pTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* pCurrent) { OnCurrentChanged(pCurrent); });
    connect(m_pTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* pItem) { OnExpandedChanged(pItem, true); });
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

QTreeWidgetItem* CGroupTreeDlg::NewItem(QTreeWidgetItem* pParent, const QByteArray& text, int nImage)
{
    auto* pItem = new QTreeWidgetItem(QStringList{DisplayText(text)});
    pItem->setData(0, kHandleRole, QVariant::fromValue(++m_nLastHandle));
    pItem->setData(0, kBytesRole, text);
    SetItemImage(pItem, nImage);
    if (pParent)
        pParent->addChild(pItem);
    else
        m_pTree->addTopLevelItem(pItem);
    return pItem;
}

void CGroupTreeDlg::SetItemImage(QTreeWidgetItem* pItem, int nImage)
{
    pItem->setData(0, kImageRole, nImage);
    pItem->setIcon(0, m_images.Icon(nImage));
}

TreeItemHandle CGroupTreeDlg::HandleOf(const QTreeWidgetItem* pItem) const
{
    if (!pItem)
        return nullptr;
    return reinterpret_cast<TreeItemHandle>(pItem->data(0, kHandleRole).value<quintptr>());
}

QTreeWidgetItem* CGroupTreeDlg::ItemFromHandle(TreeItemHandle hItem) const
{
    if (!hItem)
        return nullptr;
    // Three levels at most and a few hundred nodes: a walk is cheap.
    for (int r = 0; r < m_pTree->topLevelItemCount(); ++r) {
        QTreeWidgetItem* pRoot = m_pTree->topLevelItem(r);
        if (HandleOf(pRoot) == hItem)
            return pRoot;
        for (int g = 0; g < pRoot->childCount(); ++g) {
            QTreeWidgetItem* pGroup = pRoot->child(g);
            if (HandleOf(pGroup) == hItem)
                return pGroup;
            for (int d = 0; d < pGroup->childCount(); ++d) {
                if (HandleOf(pGroup->child(d)) == hItem)
                    return pGroup->child(d);
            }
        }
    }
    return nullptr;
}

int CGroupTreeDlg::ItemImage(TreeItemHandle hItem) const
{
    const QTreeWidgetItem* pItem = ItemFromHandle(hItem);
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

QTreeWidgetItem* CGroupTreeDlg::FindGroup(const QByteArray& group) const
{
    QTreeWidgetItem* pRoot = ItemFromHandle(m_hRoot);
    for (int g = 0; g < pRoot->childCount(); ++g) {
        if (pRoot->child(g)->data(0, kBytesRole).toByteArray() == group)
            return pRoot->child(g);
    }
    return nullptr;
}

void CGroupTreeDlg::DeleteWithEmptyGroup(QTreeWidgetItem* pDevice)
{
    QTreeWidgetItem* pGroup = pDevice->parent();
    delete pDevice;
    if (pGroup && HandleOf(pGroup) != m_hRoot && pGroup->childCount() == 0)
        delete pGroup;
}

void CGroupTreeDlg::AddDevice(int nSlot)
{
    if (!IsValidSlot(nSlot))
        return;
    const CDeviceSocket& slot = m_link.Slot(nSlot);
    const QByteArray group = FieldBytes(slot.m_info.group, kNameWidth);
    const QByteArray name = FieldBytes(slot.m_info.name, kNameWidth);

    if (QTreeWidgetItem* pNode = ItemFromHandle(slot.TreeItem()); pNode && pNode->parent()
                                                                   && HandleOf(pNode->parent()) != m_hRoot) {
        if (pNode->parent()->data(0, kBytesRole).toByteArray() == group) {
            pNode->setText(0, DisplayText(name));
            pNode->setData(0, kBytesRole, name);
            SetDeviceTip(pNode, slot.m_info);
            SetItemImage(pNode, kTreeImageDevice);
            UpdateGroupCounts();
            return;
        }
        DeleteWithEmptyGroup(pNode);
        m_link.SetTreeItem(nSlot, nullptr);
        TakeSelectionFromCurrent();
    }

    QTreeWidgetItem* pGroup = FindGroup(group);
    if (!pGroup) {
        QTreeWidgetItem* pRoot = ItemFromHandle(m_hRoot);
        pGroup = NewItem(pRoot, group, kTreeImageGroup);
        pRoot->setExpanded(true);
    }
    QTreeWidgetItem* pNode = NewItem(pGroup, name, kTreeImageDevice);
    m_link.SetTreeItem(nSlot, HandleOf(pNode));
    SetDeviceTip(pNode, slot.m_info);
    UpdateGroupCounts();
}

void CGroupTreeDlg::RemoveDevice(int nSlot)
{
    if (!IsValidSlot(nSlot))
        return;
    QTreeWidgetItem* pNode = ItemFromHandle(m_link.Slot(nSlot).TreeItem());
    m_link.SetTreeItem(nSlot, nullptr);
    if (pNode) {
        DeleteWithEmptyGroup(pNode);
        TakeSelectionFromCurrent();
    }
    UpdateGroupCounts();
}

void CGroupTreeDlg::MarkDisconnected(int nSlot)
{
    if (!IsValidSlot(nSlot))
        return;
    if (QTreeWidgetItem* pNode = ItemFromHandle(m_link.Slot(nSlot).TreeItem()))
        SetItemImage(pNode, kTreeImageDeviceLost);
    UpdateGroupCounts();
}

void CGroupTreeDlg::DeleteDeviceNode(int nSlot)
{
    if (!IsValidSlot(nSlot))
        return;
    QTreeWidgetItem* pNode = ItemFromHandle(m_link.Slot(nSlot).TreeItem());
    m_link.SetTreeItem(nSlot, nullptr);
    if (pNode && HandleOf(pNode) != m_hRoot) {
        delete pNode;
        TakeSelectionFromCurrent();
    }
    UpdateGroupCounts();
}

void CGroupTreeDlg::RefreshTree()
{
    for (int i = 0; i < m_link.SlotCount(); ++i) {
        const CDeviceSocket& slot = m_link.Slot(i);
        if (slot.m_bConnected)
            continue;
        if (QTreeWidgetItem* pNode = ItemFromHandle(slot.TreeItem()); pNode && HandleOf(pNode) != m_hRoot)
            DeleteWithEmptyGroup(pNode);
        m_link.SetTreeItem(i, nullptr);
        m_link.RemoveLostDevice(i);
    }
    QTreeWidgetItem* pRoot = ItemFromHandle(m_hRoot);
    for (int g = pRoot->childCount() - 1; g >= 0; --g) {
        if (pRoot->child(g)->childCount() == 0)
            delete pRoot->child(g);
    }
    TakeSelectionFromCurrent();
    UpdateGroupCounts();
}

bool CGroupTreeDlg::SelectGroup(const QByteArray& group)
{
    QTreeWidgetItem* pGroup = FindGroup(group);
    if (!pGroup || pGroup->childCount() == 0)
        return false;
    m_pTree->setCurrentItem(pGroup);
    return m_strSelected == group;
}

void CGroupTreeDlg::UpdateGroupCounts()
{
    QTreeWidgetItem* pRoot = ItemFromHandle(m_hRoot);
    for (int g = 0; g < pRoot->childCount(); ++g) {
        QTreeWidgetItem* pGroup = pRoot->child(g);
        int nConnected = 0;
        for (int d = 0; d < pGroup->childCount(); ++d)
            nConnected += pGroup->child(d)->data(0, kImageRole).toInt() == kTreeImageDevice ? 1 : 0;
        pGroup->setText(1, QStringLiteral("(%1/%2)").arg(nConnected).arg(pGroup->childCount()));
    }
    ApplyFilter();
}

bool CGroupTreeDlg::DeviceMatchesFilter(TreeItemHandle hDevice) const
{
    for (int i = 0; i < m_link.SlotCount(); ++i) {
        const CDeviceSocket& slot = m_link.Slot(i);
        if (slot.TreeItem() != hDevice)
            continue;
        const auto texts = DeviceRowTexts(slot.m_info, slot.m_nActivePorts);
        return TextsMatchFilter({texts[0], texts[1], texts[2], texts[kMacColumn], texts[5]},
                                m_pFilterBox->text().trimmed());
    }
    return false;
}

void CGroupTreeDlg::ApplyFilter()
{
    const bool bFiltering = !m_pFilterBox->text().trimmed().isEmpty();
    QTreeWidgetItem* pRoot = ItemFromHandle(m_hRoot);
    for (int g = 0; g < pRoot->childCount(); ++g) {
        QTreeWidgetItem* pGroup = pRoot->child(g);
        int nShown = 0;
        for (int d = 0; d < pGroup->childCount(); ++d) {
            QTreeWidgetItem* pDevice = pGroup->child(d);
            const bool bShown = !bFiltering || DeviceMatchesFilter(HandleOf(pDevice));
            pDevice->setHidden(!bShown);
            nShown += bShown ? 1 : 0;
        }
        // A group without devices stays until the tree is refreshed, as it does unfiltered.
        pGroup->setHidden(bFiltering && nShown == 0);
        if (bFiltering && nShown > 0)
            pGroup->setExpanded(true);
    }
}

void CGroupTreeDlg::OnCurrentChanged(QTreeWidgetItem* pCurrent)
{
    m_hSelected = HandleOf(pCurrent);
    m_strSelected = pCurrent ? pCurrent->data(0, kBytesRole).toByteArray() : QByteArray();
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

QByteArray CGroupTreeDlg::MacOfNode(TreeItemHandle hDevice) const
{
    for (int i = 0; i < m_link.SlotCount(); ++i) {
        const CDeviceSocket& slot = m_link.Slot(i);
        if (slot.IsInUse() && slot.TreeItem() == hDevice)
            return MacText(slot.m_info);
    }
    return {};
}

QList<QByteArray> CGroupTreeDlg::SelectedMacs() const
{
    QList<QByteArray> macs;
    const auto add = [&](const QTreeWidgetItem* pDevice) {
        const QByteArray mac = MacOfNode(HandleOf(pDevice));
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

QString CGroupTreeDlg::SelectedDevicesText() const
{
    QStringList lines{QStringLiteral("Name\tGroup\tIP Address\tMAC Address")};
    for (const QByteArray& mac : SelectedMacs()) {
        if (const int nSlot = m_pActions ? m_pActions->SlotOf(mac) : -1; nSlot >= 0) {
            const DeviceInfo& info = m_link.Slot(nSlot).m_info;
            lines << QStringList{VisibleText(DisplayText(FieldBytes(info.name, kNameWidth))),
                                 VisibleText(DisplayText(FieldBytes(info.group, kNameWidth))),
                                 QString::fromLatin1(IpText(info.ip)), QString::fromLatin1(mac)}
                         .join(QLatin1Char('\t'));
        }
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void CGroupTreeDlg::ShowContextMenu(const QPoint& globalPos)
{
    if (!m_pActions)
        return;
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
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        pEvent->accept();
        return;
    default:
        QDialog::keyPressEvent(pEvent);
    }
}
