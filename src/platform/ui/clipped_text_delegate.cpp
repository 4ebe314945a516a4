// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/clipped_text_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

bool CClippedTextDelegate::IsTextClipped(const QStyleOptionViewItem& option, const QWidget* pWidget)
{
    if (option.text.isEmpty())
        return false;
    const QStyle* pStyle = pWidget ? pWidget->style() : QApplication::style();
    QRect room = pStyle->subElementRect(QStyle::SE_ItemViewItemText, &option, pWidget);
    // The style draws the text inside a margin on each side of its room.
    const int nMargin = pStyle->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, pWidget) + 1;
    // With a focus margin of 2 each side loses 3 pixels, so a room 100 wide leaves 94 for the
    // text.
    room.adjust(nMargin, 0, -nMargin, 0);
    if (option.features & QStyleOptionViewItem::WrapText) {
        // Wrapping happens at the room's width, so extra lines show up as height; the width is
        // exceeded only by a piece that cannot be broken.
        const QRect needed = option.fontMetrics.boundingRect(room, int(option.displayAlignment) | Qt::TextWordWrap,
                                                             option.text);
        return needed.height() > room.height() || needed.width() > room.width();
    }
    // Measured as one line; a text exactly as wide as the room counts as fitting.
    return option.fontMetrics.horizontalAdvance(option.text) > room.width();
}

bool CClippedTextDelegate::helpEvent(QHelpEvent* pEvent, QAbstractItemView* pView, const QStyleOptionViewItem& option,
                                     const QModelIndex& index)
{
    if (!pEvent || !pView || pEvent->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(pEvent, pView, option, index);
    QStyleOptionViewItem cell = option;
    // Fills in the text, font and alignment of this index, which IsTextClipped() needs.
    initStyleOption(&cell, index);
    if (IsTextClipped(cell, pView))
        QToolTip::showText(pEvent->globalPos(), cell.text, pView->viewport(), option.rect);
    else
        QToolTip::hideText();
    // Handled even when nothing is shown: the base class is not asked, so a tooltip text from the
    // model does not appear.
    return true;
}
