#include "platform/ui/list_control.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace {

constexpr int kImageRole = Qt::UserRole + 1;

} // namespace

CListControl::CListControl(QWidget* pParent)
    : QWidget(pParent),
      m_pModel(new QStandardItemModel(this)),
      m_pStack(new QStackedWidget(this)),
      m_pReport(new QTreeView),
      m_pIcons(new QListView)
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pStack);

    m_pReport->setObjectName(QStringLiteral("reportView"));
    m_pReport->setModel(m_pModel);
    m_pReport->setRootIsDecorated(false);
    m_pReport->setItemsExpandable(false);
    m_pReport->setUniformRowHeights(true);
    m_pReport->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pReport->setAllColumnsShowFocus(true);
    m_pReport->header()->setStretchLastSection(false);

    m_pIcons->setObjectName(QStringLiteral("iconView"));
    m_pIcons->setModel(m_pModel);
    m_pIcons->setSelectionModel(m_pReport->selectionModel());
    m_pIcons->setViewMode(QListView::IconMode);
    m_pIcons->setResizeMode(QListView::Adjust);
    m_pIcons->setMovement(QListView::Static);
    m_pIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pIcons->setWordWrap(true);
    m_pIcons->setGridSize(QSize(96, 72));

    SetSingleSelection(false);
    m_pStack->addWidget(m_pIcons);
    m_pStack->addWidget(m_pReport);
    m_pStack->setCurrentWidget(m_pReport);
    setFocusProxy(m_pReport);

    connect(m_pReport->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CListControl::OnSelectionChanged);
    m_pReport->viewport()->installEventFilter(this);
    m_pIcons->viewport()->installEventFilter(this);
}

CListControl::~CListControl() = default;

int CListControl::InsertColumn(int nColumn, const QString& heading, Qt::Alignment alignment, int nWidth)
{
    nColumn = std::clamp(nColumn, 0, m_pModel->columnCount());
    m_pModel->insertColumn(nColumn);
    auto* pHeader = new QStandardItem(heading);
    pHeader->setTextAlignment(alignment);
    m_pModel->setHorizontalHeaderItem(nColumn, pHeader);
    m_pReport->setColumnWidth(nColumn, nWidth);
    return nColumn;
}

int CListControl::ColumnCount() const
{
    return m_pModel->columnCount();
}

QString CListControl::ColumnHeading(int nColumn) const
{
    const QStandardItem* pHeader = m_pModel->horizontalHeaderItem(nColumn);
    return pHeader ? pHeader->text() : QString();
}

int CListControl::ColumnWidth(int nColumn) const
{
    return m_pReport->columnWidth(nColumn);
}

void CListControl::SetImageLists(const CImageList& normal, const CImageList& small)
{
    m_normalImages = normal;
    m_smallImages = small;
    m_pIcons->setIconSize(normal.ImageSize());
    m_pReport->setIconSize(small.ImageSize());
    for (int i = 0; i < GetItemCount(); ++i)
        ApplyImage(i);
}

int CListControl::InsertItem(int nItem, const QString& label, int nImage)
{
    nItem = std::clamp(nItem, 0, GetItemCount());
    QList<QStandardItem*> row;
    for (int c = 0; c < std::max(1, ColumnCount()); ++c) {
        auto* pCell = new QStandardItem(c == 0 ? label : QString());
        pCell->setEditable(false);
        if (const QStandardItem* pHeader = m_pModel->horizontalHeaderItem(c))
            pCell->setTextAlignment(pHeader->textAlignment());
        row.append(pCell);
    }
    row.front()->setData(nImage, kImageRole);
    row.front()->setTextAlignment(Qt::AlignCenter);
    m_pModel->insertRow(nItem, row);
    ApplyImage(nItem);
    return nItem;
}

bool CListControl::DeleteItem(int nItem)
{
    if (nItem < 0 || nItem >= GetItemCount())
        return false;
    return m_pModel->removeRow(nItem);
}

void CListControl::DeleteAllItems()
{
    m_pModel->removeRows(0, GetItemCount());
}

int CListControl::GetItemCount() const
{
    return m_pModel->rowCount();
}

bool CListControl::SetItemText(int nItem, int nColumn, const QString& text)
{
    QStandardItem* pCell = m_pModel->item(nItem, nColumn);
    if (!pCell)
        return false;
    pCell->setText(text);
    return true;
}

QString CListControl::GetItemText(int nItem, int nColumn) const
{
    const QStandardItem* pCell = m_pModel->item(nItem, nColumn);
    return pCell ? pCell->text() : QString();
}

bool CListControl::SetItemImage(int nItem, int nImage)
{
    QStandardItem* pCell = m_pModel->item(nItem, 0);
    if (!pCell)
        return false;
    pCell->setData(nImage, kImageRole);
    ApplyImage(nItem);
    return true;
}

int CListControl::GetItemImage(int nItem) const
{
    const QStandardItem* pCell = m_pModel->item(nItem, 0);
    return pCell ? pCell->data(kImageRole).toInt() : -1;
}

int CListControl::FindItemByText(int nColumn, const QString& text, int nStart) const
{
    for (int i = std::max(0, nStart); i < GetItemCount(); ++i) {
        const QStandardItem* pCell = m_pModel->item(i, nColumn);
        if (pCell && pCell->text() == text)
            return i;
    }
    return -1;
}

bool CListControl::IsItemSelected(int nItem) const
{
    return nItem >= 0 && nItem < GetItemCount() && m_pReport->selectionModel()->isRowSelected(nItem, {});
}

void CListControl::SetItemSelected(int nItem, bool bSelected)
{
    if (nItem < 0 || nItem >= GetItemCount())
        return;
    const QModelIndex index = m_pModel->index(nItem, 0);
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Rows;
    flags |= bSelected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect;
    m_pReport->selectionModel()->select(index, flags);
}

int CListControl::GetSelectedItem() const
{
    for (int i = 0; i < GetItemCount(); ++i) {
        if (IsItemSelected(i))
            return i;
    }
    return -1;
}

void CListControl::SetSingleSelection(bool bSingle)
{
    const auto mode = bSingle ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection;
    m_pReport->setSelectionMode(mode);
    m_pIcons->setSelectionMode(mode);
}

void CListControl::SetViewMode(ViewMode mode)
{
    m_mode = mode;
    QWidget* pShown = mode == ViewMode::Icon ? static_cast<QWidget*>(m_pIcons) : m_pReport;
    m_pStack->setCurrentWidget(pShown);
    setFocusProxy(pShown);
}

QWidget* CListControl::ItemView() const
{
    return m_mode == ViewMode::Icon ? static_cast<QWidget*>(m_pIcons) : m_pReport;
}

QRect CListControl::ItemRect(int nItem) const
{
    const QModelIndex index = m_pModel->index(nItem, 0);
    return m_mode == ViewMode::Icon ? m_pIcons->visualRect(index) : m_pReport->visualRect(index);
}

bool CListControl::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Every double click is reported, one on empty space as item -1, as the
    // system's list does; the views themselves report items only.
    if (pEvent->type() == QEvent::MouseButtonDblClick) {
        auto* pView = pWatched == m_pIcons->viewport() ? static_cast<QAbstractItemView*>(m_pIcons)
                                                       : static_cast<QAbstractItemView*>(m_pReport);
        const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        if (pMouse->button() == Qt::LeftButton)
            Q_EMIT ItemDoubleClicked(pView->indexAt(pMouse->position().toPoint()).row());
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void CListControl::OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    std::set<int> deselectedRows, selectedRows;
    for (const QModelIndex& index : deselected.indexes())
        deselectedRows.insert(index.row());
    for (const QModelIndex& index : selected.indexes())
        selectedRows.insert(index.row());
    for (int nRow : deselectedRows)
        Q_EMIT ItemChanged(nRow, false);
    for (int nRow : selectedRows)
        Q_EMIT ItemChanged(nRow, true);
}

void CListControl::ApplyImage(int nItem)
{
    QStandardItem* pCell = m_pModel->item(nItem, 0);
    if (!pCell)
        return;
    // One icon with both sizes: each view asks for the size of its list.
    const int nImage = pCell->data(kImageRole).toInt();
    QIcon icon;
    for (const QPixmap& pixmap : {m_normalImages.Pixmap(nImage), m_smallImages.Pixmap(nImage)}) {
        if (!pixmap.isNull())
            icon.addPixmap(pixmap);
    }
    pCell->setIcon(icon);
}
