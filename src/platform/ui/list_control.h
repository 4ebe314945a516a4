#pragma once
// A list control in the manner of the system's list view: items with an
// image and column texts, shown as a detail report or as large icons over
// one model, full-row selection, and notifications when an item's
// selection changes and when an item is double-clicked.

#include "platform/ui/image_list.h"

#include <QWidget>

class QListView;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;

class CListControl : public QWidget {
    Q_OBJECT
public:
    enum class ViewMode { Icon, Report };

    explicit CListControl(QWidget* pParent = nullptr);
    ~CListControl() override;

    // Column 0 carries the item's label and image.
    int InsertColumn(int nColumn, const QString& heading, Qt::Alignment alignment, int nWidth);
    int ColumnCount() const;
    QString ColumnHeading(int nColumn) const;
    int ColumnWidth(int nColumn) const;

    void SetImageLists(const CImageList& normal, const CImageList& small);

    // Inserts at the index (clamped to the item count); returns the index.
    int InsertItem(int nItem, const QString& label, int nImage);
    bool DeleteItem(int nItem);
    void DeleteAllItems();
    int GetItemCount() const;

    bool SetItemText(int nItem, int nColumn, const QString& text);
    // Empty for an item or column that does not exist.
    QString GetItemText(int nItem, int nColumn) const;
    bool SetItemImage(int nItem, int nImage);
    // -1 for an item that does not exist.
    int GetItemImage(int nItem) const;

    // First item from nStart whose text in the column equals the text
    // exactly; -1 when none.
    int FindItemByText(int nColumn, const QString& text, int nStart = 0) const;

    bool IsItemSelected(int nItem) const;
    void SetItemSelected(int nItem, bool bSelected);
    // First selected item, or -1.
    int GetSelectedItem() const;
    void SetSingleSelection(bool bSingle);

    void SetViewMode(ViewMode mode);
    ViewMode GetViewMode() const { return m_mode; }

    // The widget that shows the items in the current mode (for input in tests).
    QWidget* ItemView() const;
    // Position of an item in the current mode's view, in that view's viewport.
    QRect ItemRect(int nItem) const;

Q_SIGNALS:
    // Deselections come before selections when the selection moves.
    void ItemChanged(int nItem, bool bSelected);
    // nItem is -1 when the double click hit no item.
    void ItemDoubleClicked(int nItem);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void OnSelectionChanged(const class QItemSelection& selected, const class QItemSelection& deselected);
    void ApplyImage(int nItem);

    QStandardItemModel* m_pModel;
    QStackedWidget* m_pStack;
    QTreeView* m_pReport;
    QListView* m_pIcons;
    CImageList m_normalImages;
    CImageList m_smallImages;
    ViewMode m_mode = ViewMode::Report;
};
