// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A list control in the manner of the system's list view, as a view of an
// item model: rows with an image (kImageIndexRole of column 0, an index
// into the image lists) and column texts, shown as a detail report or as
// large icons, full-row selection, and notifications when a row's selection
// changes and when a row is double-clicked. The control keeps no items of
// its own; rows are the rows of the model it shows.

#include "platform/ui/image_list.h"

#include <QWidget>

class QAbstractItemModel;
class QHeaderView;
class QListView;
class QStackedWidget;
class QTreeView;
class CListImageProxy;

class CListControl : public QWidget {
    Q_OBJECT
public:
    enum class ViewMode { Icon, Report };

    explicit CListControl(QWidget* pParent = nullptr);
    ~CListControl() override;

    // The model is not owned; it must outlive the control or be replaced first.
    void SetModel(QAbstractItemModel* pModel);
    QAbstractItemModel* Model() const;

    int ColumnCount() const;
    QString ColumnHeading(int nColumn) const;
    int ColumnWidth(int nColumn) const;
    void SetColumnWidth(int nColumn, int nWidth);
    // Widths from the font in use: at least nBaseWidth scaled from the
    // 8-point font the base widths were chosen for, and wide enough for the
    // heading and for the sample text (a typical value of the column).
    void FitColumnWidth(int nColumn, int nBaseWidth, const QString& sample);

    void SetImageLists(const CImageList& normal, const CImageList& small);

    int GetItemCount() const;
    // Empty for an item or column that does not exist.
    QString GetItemText(int nItem, int nColumn) const;
    // -1 for an item that does not exist.
    int GetItemImage(int nItem) const;
    // First item from nStart whose text in the column equals the text
    // exactly; -1 when none.
    int FindItemByText(int nColumn, const QString& text, int nStart = 0) const;

    bool IsItemSelected(int nItem) const;
    void SetItemSelected(int nItem, bool bSelected);
    // First selected item, or -1.
    int GetSelectedItem() const;
    // Every selected item, in list order.
    QList<int> GetSelectedItems() const;
    // The selected items' texts as lines of tab-separated columns under a
    // heading line, control characters in them shown as escapes.
    QString SelectedItemsText() const;
    void SetSingleSelection(bool bSingle);

    // A click on a heading sorts the model by that column (the model's
    // sort); until the first click the model's own order stands.
    void EnableHeaderSorting();
    QHeaderView* Header() const;

    void SetViewMode(ViewMode mode);
    ViewMode GetViewMode() const { return m_mode; }

    // A bar above the rows (a filter box); the control takes it over.
    void AddTopBar(QWidget* pBar);

    // The widget that shows the items in the current mode (for input in tests).
    QWidget* ItemView() const;
    // Position of an item in the current mode's view, in that view's viewport.
    QRect ItemRect(int nItem) const;

Q_SIGNALS:
    // Deselections come before selections when the selection moves.
    void ItemChanged(int nItem, bool bSelected);
    // nItem is -1 when the double click hit no item. Enter on the current
    // item reports it the same way.
    void ItemDoubleClicked(int nItem);
    // A right click, the Menu key or Shift+F10, at a point on the screen.
    void ContextMenuRequested(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    void OnSelectionChanged(const class QItemSelection& selected, const class QItemSelection& deselected);

    CListImageProxy* m_pImages;
    QStackedWidget* m_pStack;
    QTreeView* m_pReport;
    QListView* m_pIcons;
    ViewMode m_mode = ViewMode::Report;
};
