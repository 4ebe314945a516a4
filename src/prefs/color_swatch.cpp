// SPDX-License-Identifier: GPL-3.0-or-later
#include "color_swatch.h"

#include "platform/ui/color_ref.h"

#include <QPainter>

// Paints the colour buttons by nested fills, where a smaller fill leaves an edge of the one
// before; SetColor() stores the colour and asks for a repaint.
void DrawColorSwatch(QPainter& painter, const QRect& rect, std::uint32_t cr)
{
    painter.fillRect(rect, Qt::white);
    const QRect dark = rect.adjusted(1, 1, 0, 0);
    painter.fillRect(dark, Qt::black);
    const QRect frame = dark.adjusted(0, 0, -1, -1);
    painter.fillRect(frame, QColor(234, 234, 234));
    const QRect inner = frame.adjusted(2, 2, -2, -2);
    // A 20x20 button leaves 14x14 for the colour; a 6x6 one leaves nothing.
    if (inner.isValid())
        painter.fillRect(inner, ColorFromRef(cr));
}

CColorSwatchButton::CColorSwatchButton(QWidget* pParent) : QPushButton(pParent)
{
    setAutoDefault(false);
}

void CColorSwatchButton::SetColor(std::uint32_t cr)
{
    m_cr = cr;
    update();
}

void CColorSwatchButton::paintEvent(QPaintEvent*)
{
    {
        // The painter must end before the handler below runs.
        QPainter painter(this);
        DrawColorSwatch(painter, rect(), m_cr);
    }
    if (m_onPainted)
        m_onPainted();
}
