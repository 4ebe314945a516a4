// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The DataScope's vertical scroll bar. A view that follows a fast port sets
// its range and value with nearly every record, while the thumb of a long
// timeline stays where it is to the pixel: the bar repaints only when what
// it shows changes. A new range and value set together (HoldPicture) are
// compared once, so the step between them repaints nothing.

#include <QRect>
#include <QScrollBar>
#include <QStyleOptionSlider>

class CScopeScrollBar final : public QScrollBar {
    Q_OBJECT
public:
    explicit CScopeScrollBar(QWidget* pParent = nullptr);
    // While held, changes of range and value do not repaint; letting go
    // repaints the bar if its picture changed meanwhile.
    void HoldPicture(bool bHold);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;

private:
    // What a change of range or value can alter in the bar's picture.
    struct Picture {
        QRect thumb;
        bool bAtMinimum = false;
        bool bAtMaximum = false;
        bool bSliderDown = false;
        bool operator==(const Picture&) const = default;
    };
    Picture CurrentPicture();
    bool PictureChanged();

    // The style option the picture is worked out from. Made whole when the
    // bar's size or look changed; between those, a comparison sets only
    // the numbers that range and value move (making one whole costs more
    // than the comparison itself).
    QStyleOptionSlider m_option;
    bool m_bOptionReady = false;
    Picture m_painted;
    bool m_bPainted = false;
    bool m_bHeld = false;
};
