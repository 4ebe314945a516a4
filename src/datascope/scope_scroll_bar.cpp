// SPDX-License-Identifier: GPL-3.0-or-later
#include "datascope/scope_scroll_bar.h"

#include <QStyle>

// Compares the picture the bar would show now with the one last painted, and passes a range or
// value change on to QScrollBar only when the two differ. paintEvent records the reference
// picture, and HoldPicture postpones the comparison until the hold ends.
CScopeScrollBar::CScopeScrollBar(QWidget* pParent) : QScrollBar(Qt::Vertical, pParent) {}

CScopeScrollBar::Picture CScopeScrollBar::CurrentPicture()
{
    if (!m_bOptionReady || m_option.rect != rect()) {
        initStyleOption(&m_option);
        m_bOptionReady = true;
    } else {
        m_option.minimum = minimum();
        m_option.maximum = maximum();
        m_option.sliderPosition = sliderPosition();
        m_option.sliderValue = value();
        m_option.singleStep = singleStep();
        m_option.pageStep = pageStep();
    }
    Picture picture;
    picture.thumb = style()->subControlRect(QStyle::CC_ScrollBar, &m_option, QStyle::SC_ScrollBarSlider, this);
    picture.bAtMinimum = value() == minimum();
    picture.bAtMaximum = value() == maximum();
    picture.bSliderDown = isSliderDown();
    return picture;
}

bool CScopeScrollBar::PictureChanged()
{
    // Before the first paint there is nothing to compare with, so that counts as a change.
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
    // Leaving out the base call is what saves the repaint, as QScrollBar would call update()
    // there.
    if (m_bHeld || !PictureChanged())
        return;
    QScrollBar::sliderChange(change);
}

// Style, palette, font, enabled state, direction: the option is made anew.
void CScopeScrollBar::changeEvent(QEvent* pEvent)
{
    m_bOptionReady = false;
    QScrollBar::changeEvent(pEvent);
}

void CScopeScrollBar::paintEvent(QPaintEvent* pEvent)
{
    // Forces a whole option, picking up state that the short path in CurrentPicture leaves alone.
    m_bOptionReady = false;
    m_painted = CurrentPicture();
    m_bPainted = true;
    QScrollBar::paintEvent(pEvent);
}
