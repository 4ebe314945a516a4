// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/list_control.h"

#include "platform/core/item_roles.h"
#include "platform/core/visible_text.h"
#include "platform/ui/clipped_text_delegate.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QListView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

namespace {

// Line height of the 8-point font the base column widths were chosen for.
constexpr double kBaseLineHeight = 13.0;
// Room of the sort arrow beside a heading.
constexpr int kSortArrowRoom = 16;

} // namespace

// Turns the models' image indexes into the icons of the control's image lists.
class CListImageProxy final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Rebuilds the icon table up to the length of the longer list. Pixmap() gives a null pixmap
    // past the end of the shorter one, so with 5 normal and 3 small images the icons 3 and 4 hold
    // the normal size only.
    void SetImageLists(const CImageList& normal, const CImageList& small)
    {
        m_icons.clear();
        for (int i = 0; i < std::max(normal.Count(), small.Count()); ++i) {
            // One icon with both sizes: each view asks for the size of its list.
            QIcon icon;
            for (const QPixmap& pixmap : {normal.Pixmap(i), small.Pixmap(i)}) {
                if (!pixmap.isNull())
                    icon.addPixmap(pixmap);
            }
            m_icons.push_back(icon);
        }
        // Views fetch icons again only when told that the data changed. An empty model has no
        // valid corner indexes to report, and nothing to redraw either.
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
    }

    // Only the decoration of column 0 is translated; everything else passes through. A model that
    // gives no image index keeps its own decoration, while an index outside the table shows no
    // icon.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DecorationRole || index.column() != 0)
            return QIdentityProxyModel::data(index, role);
        const QVariant image = QIdentityProxyModel::data(index, kImageIndexRole);
        if (!image.isValid())
            return QIdentityProxyModel::data(index, role);
        const int nImage = image.toInt();
        if (nImage < 0 || nImage >= int(m_icons.size()))
            return QVariant();
        return m_icons[std::size_t(nImage)];
    }

private:
    std::vector<QIcon> m_icons;
};

// Sets up a report view and an icon view over the same proxy model, stacked so that one shows at a
// time. They share one selection model, so the selection and the current item survive a change of
// view mode.
CListControl::CListControl(QWidget* pParent)
    : QWidget(pParent),
      m_pImages(new CListImageProxy(this)),
      m_pStack(new QStackedWidget(this)),
      m_pReport(new QTreeView),
      m_pIcons(new QListView)
{
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setSpacing(2);
    pLayout->addWidget(m_pStack);

    m_pReport->setObjectName(QStringLiteral("reportView"));
    m_pReport->setModel(m_pImages);
    m_pReport->setRootIsDecorated(false);
    m_pReport->setItemsExpandable(false);
    m_pReport->setUniformRowHeights(true);
    m_pReport->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pReport->setAllColumnsShowFocus(true);
    m_pReport->setTextElideMode(Qt::ElideRight);
    m_pReport->header()->setStretchLastSection(false);
    // A view does not own its delegate, so the view is passed as parent to have the delegate
    // deleted with it.
    m_pReport->setItemDelegate(new CClippedTextDelegate(m_pReport));

    m_pIcons->setObjectName(QStringLiteral("iconView"));
    m_pIcons->setModel(m_pImages);
    // This needs setModel on both views first: the report view gets its selection model there, and
    // a view accepts only a selection model that works on its own model.
    m_pIcons->setSelectionModel(m_pReport->selectionModel());
    m_pIcons->setViewMode(QListView::IconMode);
    m_pIcons->setResizeMode(QListView::Adjust);
    m_pIcons->setMovement(QListView::Static);
    m_pIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pIcons->setWordWrap(true);
    m_pIcons->setTextElideMode(Qt::ElideRight);
    m_pIcons->setGridSize(QSize(96, 72));
    m_pIcons->setItemDelegate(new CClippedTextDelegate(m_pIcons));

    SetSingleSelection(false);
    m_pStack->addWidget(m_pIcons);
    m_pStack->addWidget(m_pReport);
    // The stack shows the first widget added, here the icon view, until told otherwise.
    m_pStack->setCurrentWidget(m_pReport);
    setFocusProxy(m_pReport);

    // One connection serves both views because the selection model is shared; a second one would
    // report each change twice.
    connect(m_pReport->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CListControl::OnSelectionChanged);
    // Key presses arrive at the view itself but mouse events at its viewport, so the filter is
    // installed on both.
    for (QAbstractItemView* pView :
         {static_cast<QAbstractItemView*>(m_pReport), static_cast<QAbstractItemView*>(m_pIcons)}) {
        pView->installEventFilter(this);
        pView->viewport()->installEventFilter(this);
        pView->setContextMenuPolicy(Qt::DefaultContextMenu);
    }
}

CListControl::~CListControl() = default;

// Only the proxy's source changes. The views keep the proxy as their model, so the shared
// selection model and its connection stay in place.
void CListControl::SetModel(QAbstractItemModel* pModel)
{
    m_pImages->setSourceModel(pModel);
}

QAbstractItemModel* CListControl::Model() const
{
    return m_pImages->sourceModel();
}

int CListControl::ColumnCount() const
{
    return m_pImages->columnCount();
}

QString CListControl::ColumnHeading(int nColumn) const
{
    return m_pImages->headerData(nColumn, Qt::Horizontal, Qt::DisplayRole).toString();
}

int CListControl::ColumnWidth(int nColumn) const
{
    return m_pReport->columnWidth(nColumn);
}

void CListControl::SetColumnWidth(int nColumn, int nWidth)
{
    m_pReport->setColumnWidth(nColumn, nWidth);
}

// Takes the largest of three widths: the base width scaled to the font, the heading and the sample
// text, the last two with padding. With base width 100 and font height 16 the scale is 16/13 and
// the first width 123; a heading of 90 and a sample of 130 then give 130. The heading is read from
// the model, so the model has to be set before.
void CListControl::FitColumnWidth(int nColumn, int nBaseWidth, const QString& sample)
{
    const QStyle* pStyle = m_pReport->style();
    // The header margin counts on both sides: a margin of 4 gives 2 * 4 + 16 = 24.
    const int nHeaderPadding = 2 * pStyle->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_pReport) + kSortArrowRoom;
    // With a focus margin of 2 this is 2 * (2 + 1) + 8 = 14.
    const int nCellPadding = 2 * (pStyle->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_pReport) + 1) + 8;
    // The lower bound of 1.0 keeps a small font from making the column narrower than its base
    // width.
    const double dScale = std::max(1.0, m_pReport->fontMetrics().height() / kBaseLineHeight);
    const int nHeading = m_pReport->header()->fontMetrics().horizontalAdvance(ColumnHeading(nColumn)) + nHeaderPadding;
    const int nSample = m_pReport->fontMetrics().horizontalAdvance(sample) + nCellPadding;
    SetColumnWidth(nColumn, std::max({int(std::lround(nBaseWidth * dScale)), nHeading, nSample}));
}

// The normal list sets the icon view's size and the small list the report's. The proxy's icons
// carry both sizes, and each view picks by its own icon size.
void CListControl::SetImageLists(const CImageList& normal, const CImageList& small)
{
    m_pIcons->setIconSize(normal.ImageSize());
    m_pReport->setIconSize(small.ImageSize());
    m_pImages->SetImageLists(normal, small);
}

int CListControl::GetItemCount() const
{
    return m_pImages->rowCount();
}

// An item or column outside the model gives an invalid index and so an empty string.
QString CListControl::GetItemText(int nItem, int nColumn) const
{
    return m_pImages->index(nItem, nColumn).data(Qt::DisplayRole).toString();
}

// Returns -1 for an item outside the list. A row whose model supplies no image index reads as 0,
// the same as the first image.
int CListControl::GetItemImage(int nItem) const
{
    const QModelIndex index = m_pImages->index(nItem, 0);
    return index.isValid() ? index.data(kImageIndexRole).toInt() : -1;
}

// Looks for an exact, case-sensitive match from nStart on, that item included; to continue after a
// hit, pass its index plus one. A negative start means the beginning.
int CListControl::FindItemByText(int nColumn, const QString& text, int nStart) const
{
    for (int i = std::max(0, nStart); i < GetItemCount(); ++i) {
        if (GetItemText(i, nColumn) == text)
            return i;
    }
    return -1;
}

bool CListControl::IsItemSelected(int nItem) const
{
    return nItem >= 0 && nItem < GetItemCount() && m_pReport->selectionModel()->isRowSelected(nItem, {});
}

// Other selected rows stay selected, even in single-selection mode, because the mode governs user
// input and not direct calls on the selection model. A real change is reported through ItemChanged
// like one made by the user.
void CListControl::SetItemSelected(int nItem, bool bSelected)
{
    if (nItem < 0 || nItem >= GetItemCount())
        return;
    const QModelIndex index = m_pImages->index(nItem, 0);
    // The Rows flag extends the change to every column; isRowSelected and selectedRows count only
    // rows selected in full.
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Rows;
    flags |= bSelected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect;
    m_pReport->selectionModel()->select(index, flags);
}

// selectedRows() promises no order, so the smallest row is searched for: rows 5, 2 and 9 give 2,
// and an empty selection gives -1.
int CListControl::GetSelectedItem() const
{
    const QModelIndexList rows = m_pReport->selectionModel()->selectedRows();
    int nFirst = -1;
    for (const QModelIndex& index : rows)
        nFirst = nFirst < 0 ? index.row() : std::min(nFirst, index.row());
    return nFirst;
}

// Set on both views, so that the rule stays the same after a change of view mode.
void CListControl::SetSingleSelection(bool bSingle)
{
    const auto mode = bSingle ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection;
    m_pReport->setSelectionMode(mode);
    m_pIcons->setSelectionMode(mode);
}

void CListControl::EnableHeaderSorting()
{
    QHeaderView* pHeader = m_pReport->header();
    // No section is sorted until the user clicks one.
    pHeader->setSortIndicator(-1, Qt::AscendingOrder);
    pHeader->setSortIndicatorShown(true);
    pHeader->setSectionsClickable(true);
    // The source model is sorted, not the proxy, and it is looked up at each click so that a later
    // SetModel is respected. Call this method once per control: each call adds another connection
    // and thus another sort per click.
    connect(pHeader, &QHeaderView::sortIndicatorChanged, this, [this](int nSection, Qt::SortOrder order) {
        if (Model())
            Model()->sort(nSection, order);
    });
}

QHeaderView* CListControl::Header() const
{
    return m_pReport->header();
}

void CListControl::SetViewMode(ViewMode mode)
{
    m_mode = mode;
    QWidget* pShown = mode == ViewMode::Icon ? static_cast<QWidget*>(m_pIcons) : m_pReport;
    m_pStack->setCurrentWidget(pShown);
    // The focus proxy has to follow the visible view; otherwise setting focus on the control would
    // target the hidden one.
    setFocusProxy(pShown);
}

void CListControl::AddTopBar(QWidget* pBar)
{
    // Inserting at position 0 puts a bar added later above the earlier ones.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, pBar);
}

QWidget* CListControl::ItemView() const
{
    return m_mode == ViewMode::Icon ? static_cast<QWidget*>(m_pIcons) : m_pReport;
}

// The rectangle is in viewport coordinates of the view now shown, and empty for an item outside
// the list.
QRect CListControl::ItemRect(int nItem) const
{
    const QModelIndex index = m_pImages->index(nItem, 0);
    return m_mode == ViewMode::Icon ? m_pIcons->visualRect(index) : m_pReport->visualRect(index);
}

QList<int> CListControl::GetSelectedItems() const
{
    QList<int> items;
    for (const QModelIndex& index : m_pReport->selectionModel()->selectedRows())
        items << index.row();
    std::sort(items.begin(), items.end());
    return items;
}

// Builds tab-separated lines, headings first, then the selected rows from top to bottom, with a
// newline after the last one. One selected row may give "Port\tSpeed\nCOM1\t9600\n"; with no
// selection only the heading line remains.
QString CListControl::SelectedItemsText() const
{
    QStringList lines;
    // Takes a function from column to text, so that headings and item rows are joined by the same
    // code.
    const auto line = [&](auto text) {
        QStringList cells;
        for (int c = 0; c < ColumnCount(); ++c)
            cells << VisibleText(text(c));
        lines << cells.join(QLatin1Char('\t'));
    };
    line([&](int c) { return ColumnHeading(c); });
    for (int nItem : GetSelectedItems())
        line([&](int c) { return GetItemText(nItem, c); });
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Turns keys, context menu requests and double clicks of both views into the control's own
// signals. Returning true keeps an event from the view; whatever falls through to the end is still
// handled by it.
bool CListControl::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Null for a viewport, so the key handling below applies only to the views themselves.
    auto* pKeyView = qobject_cast<QAbstractItemView*>(pWatched);
    if (pKeyView && pEvent->type() == QEvent::KeyPress) {
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        const QModelIndex current = pKeyView->currentIndex();
        if ((pKey->key() == Qt::Key_Return || pKey->key() == Qt::Key_Enter) && current.isValid()) {
            Q_EMIT ItemDoubleClicked(current.row());
            // Swallowed, so that the view does not react to the same key with an activation of its
            // own.
            return true;
        }
        if (pKey->key() == Qt::Key_F10 && pKey->modifiers() == Qt::ShiftModifier) {
            // Without a current item, or when it has no visible rectangle, the menu opens at the
            // viewport's top left corner.
            const QRect rect = current.isValid() ? pKeyView->visualRect(current) : QRect();
            Q_EMIT ContextMenuRequested(
                pKeyView->viewport()->mapToGlobal(rect.isValid() ? rect.center() : QPoint(0, 0)));
            return true;
        }
    }
    if (pEvent->type() == QEvent::ContextMenu) {
        auto* pMenuEvent = static_cast<QContextMenuEvent*>(pEvent);
        QAbstractItemView* pShown = m_mode == ViewMode::Icon ? static_cast<QAbstractItemView*>(m_pIcons) : m_pReport;
        QPoint global = pMenuEvent->globalPos();
        // From the keyboard: at the current item rather than the view's corner.
        if (pMenuEvent->reason() == QContextMenuEvent::Keyboard && pShown->currentIndex().isValid())
            global = pShown->viewport()->mapToGlobal(pShown->visualRect(pShown->currentIndex()).center());
        Q_EMIT ContextMenuRequested(global);
        return true;
    }
    // Every double click is reported, one on empty space as item -1, as the
    // system's list does; the views themselves report items only.
    if (pEvent->type() == QEvent::MouseButtonDblClick) {
        // The position is relative to the viewport that got the click, so the index has to be
        // looked up in the view that viewport belongs to.
        auto* pView = pWatched == m_pIcons->viewport() ? static_cast<QAbstractItemView*>(m_pIcons)
                                                       : static_cast<QAbstractItemView*>(m_pReport);
        const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        // Only the left button counts. On empty space indexAt() returns an invalid index, whose
        // row is -1.
        if (pMouse->button() == Qt::LeftButton)
            Q_EMIT ItemDoubleClicked(pView->indexAt(pMouse->position().toPoint()).row());
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

// A selection lists one index per column, so the sets reduce it to one signal per row, in
// ascending order. Deselected rows are reported first: moving from row 2 to row 5 sends (2, false)
// and then (5, true), whatever the number of columns.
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
