// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Screen Settings: the DataScope font face and size and the Tx and Rx text
// and background colours, with a preview. OK stores them and has the open
// DataScope views reload them; nothing changes anywhere before OK.

#include "screen_preview.h"

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <functional>

class CColorSwatchButton;
class CPrompter;
class CScreenPreview;
class QComboBox;
class QPushButton;

class CScreenSetDlg : public QDialog {
    Q_OBJECT
public:
    // reloadScopeViews makes the first view of every open DataScope document
    // read the stored values again.
    CScreenSetDlg(CPrompter& prompter, std::function<void()> reloadScopeViews, QWidget* pParent = nullptr);

    void accept() override;

private:
    void OnInitDialog();
    // true: controls into members; false: members into controls.
    void UpdateData(bool bSaveAndValidate);
    // The bare face name of the chosen entry, or the text typed.
    QString ChosenFace() const;
    void OnSelectionChanged();
    void OnPreviewTimer();
    void OnSizeTyped();
    void OnColorButton(CColorSwatchButton* pButton, std::uint32_t& crMember);
    void ApplyRasterFaceRule();
    void RedrawPreview(PreviewVariant variant);
    ScreenColors Colors() const;

    CPrompter& m_prompter;
    std::function<void()> m_reloadScopeViews;
    PreviewLogFont m_previewFont;
    std::uint32_t m_crTxText = 0;
    std::uint32_t m_crTxBack = 0;
    std::uint32_t m_crRxText = 0;
    std::uint32_t m_crRxBack = 0;
    std::uint32_t m_crBorder = 0;
    QString m_strFontName;
    QString m_strFontSize;
    // Lets a combo box take the chosen entry's text before it is read.
    QTimer m_previewTimer;

    CScreenPreview* m_pPreview;
    QComboBox* m_pFontNameBox;
    QComboBox* m_pFontSizeBox;
    CColorSwatchButton* m_pTxTextButton;
    CColorSwatchButton* m_pTxBackButton;
    CColorSwatchButton* m_pRxTextButton;
    CColorSwatchButton* m_pRxBackButton;
    QPushButton* m_pOkButton;
    QPushButton* m_pCancelButton;
};
