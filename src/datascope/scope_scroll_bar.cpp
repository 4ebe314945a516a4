// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

CScopeScrollBar::CScopeScrollBar(QWidget* pParent) : QScrollBar(Qt::Vertical, pParent) {}

CScopeScrollBar::Picture CScopeScrollBar::CurrentPicture() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Picture picture;
    picture.thumb = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    picture.bAtMinimum = value() == minimum();
    picture.bAtMaximum = value() == maximum();
    picture.bSliderDown = isSliderDown();
    return picture;
}

bool CScopeScrollBar::PictureChanged() const
{
    return !m_bPainted || CurrentPicture() != m_painted;
}

void CScopeScrollBar::HoldPicture(bool bHold)
{
    m_bHeld = bHold;
    if (!bHold && PictureChanged())
        update();
}

void CScopeScrollBar::sliderChange(SliderChange change)
{
    if (m_bHeld || !PictureChanged())
        return;
    QScrollBar::sliderChange(change);
}

void CScopeScrollBar::paintEvent(QPaintEvent* pEvent)
{
    m_painted = CurrentPicture();
    m_bPainted = true;
    QScrollBar::paintEvent(pEvent);
}
