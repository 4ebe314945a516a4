// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The colour buttons of Screen Settings: a swatch with a 1-pixel white top
// and left edge, a 1-pixel black bottom and right edge and a 2-pixel grey
// frame around the colour.

#include <QPushButton>
#include <cstdint>
#include <functional>

class QPainter;

void DrawColorSwatch(QPainter& painter, const QRect& rect, std::uint32_t cr);

class CColorSwatchButton : public QPushButton {
    Q_OBJECT
public:
    explicit CColorSwatchButton(QWidget* pParent);

    std::uint32_t Color() const { return m_cr; }
    void SetColor(std::uint32_t cr);
    // Runs after every repaint of the swatch.
    void SetPaintedHandler(std::function<void()> onPainted) { m_onPainted = std::move(onPainted); }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    std::uint32_t m_cr = 0;
    std::function<void()> m_onPainted;
};
