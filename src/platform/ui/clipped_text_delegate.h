// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Item delegate of the lists: a cell whose text does not fit its room shows
// the whole text as a tooltip; a text that fits shows none.

#include <QStyledItemDelegate>

class CClippedTextDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The cell's text is wider (or, wrapped, taller) than its text room.
    static bool IsTextClipped(const QStyleOptionViewItem& option, const QWidget* pWidget);

    bool helpEvent(QHelpEvent* pEvent, QAbstractItemView* pView, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
