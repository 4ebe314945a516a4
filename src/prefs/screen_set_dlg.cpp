// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen_set_dlg.h"

#include "prefs/dialog_buttons.h"

#include "color_swatch.h"
#include "screen_preview_widget.h"

#include "layout/scope_layout.h"
#include "platform/core/prompter.h"
#include "settings/settings_keys.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The preview control's size in pixels (146 by 57 dialog units).
constexpr QSize kPreviewSize(219, 93);
constexpr QSize kSwatchSize(24, 18);
constexpr int kPreviewDelayMs = 100;
const QString kRasterFaceSize = QStringLiteral("9");

// The faces this machine has, fixed-pitch faces first, each group sorted.
QStringList InstalledFaces()
{
    QStringList fixed;
    QStringList others;
    for (const QString& strFamily : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(strFamily))
            continue;
        (QFontDatabase::isFixedPitch(strFamily) ? fixed : others).append(strFamily);
    }
    const auto byName = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    std::sort(fixed.begin(), fixed.end(), byName);
    std::sort(others.begin(), others.end(), byName);
    return fixed + others;
}

// A face the machine lacks is named as missing; its data keeps the bare name.
void AddMissingFaceEntry(QComboBox* pBox, const QString& strFace)
{
    pBox->insertItem(0, QStringLiteral("%1 (not installed)").arg(strFace), strFace);
}

QComboBox* NewCombo(const QString& strName, const QStringList& entries, QWidget* pParent)
{
    auto* pBox = new QComboBox(pParent);
    pBox->setObjectName(strName);
    pBox->setEditable(true);
    pBox->setInsertPolicy(QComboBox::NoInsert);
    // Each entry keeps its bare value as data.
    for (const QString& strEntry : entries)
        pBox->addItem(strEntry, strEntry);
    return pBox;
}

CColorSwatchButton* NewSwatch(const QString& strName, QWidget* pParent)
{
    auto* pButton = new CColorSwatchButton(pParent);
    pButton->setObjectName(strName);
    pButton->setFixedSize(kSwatchSize);
    return pButton;
}

QLabel* NewLabel(const QString& strText, const QString& strName, QWidget* pParent)
{
    auto* pLabel = new QLabel(strText, pParent);
    pLabel->setObjectName(strName);
    return pLabel;
}

// A size reads as its leading decimal digits; below 1 it cannot be drawn.
bool IsUsableFontSize(const QString& strSize)
{
    for (QChar c : strSize) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        if (c != QLatin1Char('0'))
            return true;
    }
    return false;
}

int FontSizeOf(const QString& strSize)
{
    return FontSizeFromText(QByteArrayView(strSize.toLatin1()));
}

} // namespace

CScreenSetDlg::CScreenSetDlg(CPrompter& prompter, std::function<void()> reloadScopeViews, QWidget* pParent)
    : QDialog(pParent), m_prompter(prompter), m_reloadScopeViews(std::move(reloadScopeViews))
{
    setWindowTitle(QStringLiteral("Screen Settings"));
    setObjectName(QStringLiteral("dialog196"));

    const DialogButtons buttons = MakeOkCancelButtons(this);
    m_pOkButton = buttons.pOk;
    m_pCancelButton = buttons.pCancel;

    m_pPreview = new CScreenPreview(this);
    m_pPreview->setObjectName(QStringLiteral("static1039"));
    m_pPreview->setFixedSize(kPreviewSize);

    m_pFontNameBox = NewCombo(QStringLiteral("combo1030"), InstalledFaces(), this);
    m_pFontSizeBox = NewCombo(QStringLiteral("combo1032"),
                              {QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("10"), QStringLiteral("12"),
                               QStringLiteral("14"), QStringLiteral("16")},
                              this);
    // Room for the longer face names that can be typed or stored.
    m_pFontNameBox->setMinimumContentsLength(16);
    m_pFontNameBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    auto* pColorGroup = new QGroupBox(QStringLiteral("Color"), this);
    pColorGroup->setObjectName(QStringLiteral("groupColor"));
    m_pTxTextButton = NewSwatch(QStringLiteral("button1035"), pColorGroup);
    m_pTxBackButton = NewSwatch(QStringLiteral("button1036"), pColorGroup);
    m_pRxTextButton = NewSwatch(QStringLiteral("button1037"), pColorGroup);
    m_pRxBackButton = NewSwatch(QStringLiteral("button1038"), pColorGroup);

    auto* pColorLayout = new QGridLayout(pColorGroup);
    pColorLayout->addWidget(NewLabel(QStringLiteral("Tx Font:"), QStringLiteral("staticTxFont"), pColorGroup), 0, 0);
    pColorLayout->addWidget(m_pTxTextButton, 0, 1);
    pColorLayout->addWidget(
        NewLabel(QStringLiteral("Tx Background:"), QStringLiteral("staticTxBackground"), pColorGroup), 0, 2);
    pColorLayout->addWidget(m_pTxBackButton, 0, 3);
    pColorLayout->addWidget(NewLabel(QStringLiteral("Rx Font:"), QStringLiteral("staticRxFont"), pColorGroup), 1, 0);
    pColorLayout->addWidget(m_pRxTextButton, 1, 1);
    pColorLayout->addWidget(
        NewLabel(QStringLiteral("Rx Background:"), QStringLiteral("staticRxBackground"), pColorGroup), 1, 2);
    pColorLayout->addWidget(m_pRxBackButton, 1, 3);

    auto* pFontRow = new QHBoxLayout;
    pFontRow->addWidget(NewLabel(QStringLiteral("Font:"), QStringLiteral("staticFont"), this));
    pFontRow->addWidget(m_pFontNameBox, 2);
    pFontRow->addWidget(NewLabel(QStringLiteral("Size:"), QStringLiteral("staticSize"), this));
    pFontRow->addWidget(m_pFontSizeBox, 1);

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pOkButton);
    pButtons->addWidget(m_pCancelButton);

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pPreview, 0, Qt::AlignHCenter);
    pLayout->addLayout(pFontRow);
    pLayout->addWidget(pColorGroup);
    pLayout->addLayout(pButtons);
    pLayout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(m_pOkButton, m_pCancelButton);
    setTabOrder(m_pCancelButton, m_pFontNameBox);
    setTabOrder(m_pFontNameBox, m_pFontSizeBox);
    setTabOrder(m_pFontSizeBox, m_pTxTextButton);
    setTabOrder(m_pTxTextButton, m_pTxBackButton);
    setTabOrder(m_pTxBackButton, m_pRxTextButton);
    setTabOrder(m_pRxTextButton, m_pRxBackButton);

    m_previewTimer.setInterval(kPreviewDelayMs);
    connect(&m_previewTimer, &QTimer::timeout, this, &CScreenSetDlg::OnPreviewTimer);
    connect(m_pOkButton, &QPushButton::clicked, this, &CScreenSetDlg::accept);
    connect(m_pCancelButton, &QPushButton::clicked, this, &CScreenSetDlg::reject);
    connect(m_pFontNameBox, &QComboBox::activated, this, &CScreenSetDlg::OnSelectionChanged);
    connect(m_pFontSizeBox, &QComboBox::activated, this, &CScreenSetDlg::OnSelectionChanged);
    connect(m_pFontSizeBox->lineEdit(), &QLineEdit::textEdited, this, &CScreenSetDlg::OnSizeTyped);

    const std::pair<CColorSwatchButton*, std::uint32_t*> swatches[] = {
        {m_pTxTextButton, &m_crTxText},
        {m_pTxBackButton, &m_crTxBack},
        {m_pRxTextButton, &m_crRxText},
        {m_pRxBackButton, &m_crRxBack},
    };
    for (auto [pButton, pColor] : swatches) {
        connect(pButton, &QPushButton::clicked, this, [this, pButton, pColor] { OnColorButton(pButton, *pColor); });
        // A swatch repainted redraws the preview with the labels as a button redraw places them.
        pButton->SetPaintedHandler([this] { m_pPreview->ShowVariant(PreviewVariant::Button); });
    }

    OnInitDialog();
}

void CScreenSetDlg::OnInitDialog()
{
    m_crTxText = ReadSettingNumber(Setting::TxFontColor);
    m_crTxBack = ReadSettingNumber(Setting::TxBGColor);
    m_crRxText = ReadSettingNumber(Setting::RxFontColor);
    m_crRxBack = ReadSettingNumber(Setting::RxBGColor);
    m_crBorder = ReadSettingNumber(Setting::BorderColor);
    m_strFontSize = ReadSettingText(Setting::FontSize);
    m_strFontName = ReadSettingText(Setting::FontName);
    if (!m_strFontName.isEmpty() && m_pFontNameBox->findData(m_strFontName) < 0)
        AddMissingFaceEntry(m_pFontNameBox, m_strFontName);
    // The raster-face rule waits for the first change.
    m_previewFont = MakePreviewLogFont(m_strFontName, m_strFontSize);
    UpdateData(false);
    RedrawPreview(PreviewVariant::Button);
}

void CScreenSetDlg::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_strFontName = ChosenFace();
        m_strFontSize = m_pFontSizeBox->currentText();
        return;
    }
    m_pFontNameBox->setCurrentIndex(m_pFontNameBox->findData(m_strFontName));
    m_pFontSizeBox->setCurrentText(m_strFontSize);
    m_pTxTextButton->SetColor(m_crTxText);
    m_pTxBackButton->SetColor(m_crTxBack);
    m_pRxTextButton->SetColor(m_crRxText);
    m_pRxBackButton->SetColor(m_crRxBack);
}

QString CScreenSetDlg::ChosenFace() const
{
    const QString strText = m_pFontNameBox->currentText();
    const int nIndex = m_pFontNameBox->findText(strText, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return nIndex < 0 ? strText : m_pFontNameBox->itemData(nIndex).toString();
}

void CScreenSetDlg::OnSelectionChanged()
{
    m_previewTimer.start();
}

void CScreenSetDlg::OnPreviewTimer()
{
    UpdateData(true);
    m_previewFont = MakePreviewLogFont(m_strFontName, m_strFontSize);
    ApplyRasterFaceRule();
    RedrawPreview(PreviewVariant::Change);
    m_previewTimer.stop();
}

void CScreenSetDlg::OnSizeTyped()
{
    UpdateData(true);
    // The face waits for a selection change or OK.
    m_previewFont.nHeight = MakePreviewLogFont(m_strFontName, m_strFontSize).nHeight;
    ApplyRasterFaceRule();
    RedrawPreview(PreviewVariant::Change);
}

void CScreenSetDlg::ApplyRasterFaceRule()
{
    const bool bRaster = IsRasterFace(m_strFontName);
    if (bRaster) {
        m_previewFont.nHeight = 0;
        m_strFontSize = kRasterFaceSize;
        m_pFontSizeBox->setCurrentText(m_strFontSize);
    }
    m_pFontSizeBox->setEnabled(!bRaster);
}

void CScreenSetDlg::OnColorButton(CColorSwatchButton* pButton, std::uint32_t& crMember)
{
    const std::optional<std::uint32_t> chosen = m_prompter.ChooseColor(crMember);
    if (!chosen)
        return;
    crMember = *chosen;
    pButton->SetColor(crMember);
    RedrawPreview(PreviewVariant::Change);
}

void CScreenSetDlg::RedrawPreview(PreviewVariant variant)
{
    m_pPreview->ShowChoices(Colors(), FontSizeOf(m_strFontSize), m_previewFont, variant);
}

ScreenColors CScreenSetDlg::Colors() const
{
    return {m_crTxText, m_crTxBack, m_crRxText, m_crRxBack, m_crBorder};
}

void CScreenSetDlg::accept()
{
    UpdateData(true);
    if (!IsUsableFontSize(m_strFontSize)) {
        m_prompter.MessageBox(QStringLiteral("Please enter a font size of 1 or more."));
        m_pFontSizeBox->setFocus();
        return;
    }
    WriteSettingNumber(Setting::TxFontColor, m_crTxText);
    WriteSettingNumber(Setting::TxBGColor, m_crTxBack);
    WriteSettingNumber(Setting::RxFontColor, m_crRxText);
    WriteSettingNumber(Setting::RxBGColor, m_crRxBack);
    WriteSettingNumber(Setting::BorderColor, m_crBorder);
    WriteSettingText(Setting::FontSize, m_strFontSize);
    WriteSettingText(Setting::FontName, m_strFontName);
    if (m_reloadScopeViews)
        m_reloadScopeViews();
    QDialog::accept();
}
