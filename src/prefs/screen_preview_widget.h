// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The preview control of Screen Settings: paints the preview picture of the
// choices it was last given.

#include "screen_preview.h"

#include <QWidget>

class CScreenPreview : public QWidget {
    Q_OBJECT
public:
    explicit CScreenPreview(QWidget* pParent);

    void ShowChoices(const ScreenColors& colors, int nFontSize, const PreviewLogFont& font, PreviewVariant variant);
    // Redraws the last choices with the labels placed as for the variant.
    void ShowVariant(PreviewVariant variant);
    PreviewVariant Variant() const { return m_variant; }

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    ScreenColors m_colors;
    int m_nFontSize = 0;
    PreviewLogFont m_font;
    PreviewVariant m_variant = PreviewVariant::Button;
};
