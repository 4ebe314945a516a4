// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen_preview_widget.h"

#include <QPainter>

CScreenPreview::CScreenPreview(QWidget* pParent) : QWidget(pParent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CScreenPreview::ShowChoices(const ScreenColors& colors, int nFontSize, const PreviewLogFont& font,
                                 PreviewVariant variant)
{
    m_colors = colors;
    m_nFontSize = nFontSize;
    m_font = font;
    ShowVariant(variant);
}

void CScreenPreview::ShowVariant(PreviewVariant variant)
{
    m_variant = variant;
    update();
}

void CScreenPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawScreenPreview(painter, size(), m_colors, m_nFontSize, m_font, m_variant);
}
