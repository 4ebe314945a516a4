// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/about_dlg.h"

#include "platform/ui/image_list.h"
#include "res/resource_tables.h"
#include "shell/build_info.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds the whole About box in the constructor: an icon beside a column of texts, with OK below,
// fixed at the size the layout asks for. The text labels come from one helper, which names them
// and lets the mouse select their text for copying. Widgets start without a parent and become the
// dialog's when their layouts are joined to it.
QLabel* NewLabel(const QString& text, const char* szName)
{
    auto* pLabel = new QLabel(text);
    pLabel->setObjectName(QString::fromLatin1(szName));
    pLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return pLabel;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QString::fromUtf8(kAboutTitle));
    auto* pIcon = new QLabel;
    pIcon->setObjectName(QStringLiteral("programIcon"));
    pIcon->setPixmap(RenderSvg(QString::fromUtf8(kProgramIcon), QSize(32, 32)));

    QLabel* pProduct = NewLabel(QString::fromUtf8(kAppTitle), "productName");
    // font() gives a copy, so the bold one has to be set back on the label.
    QFont bold = pProduct->font();
    bold.setBold(true);
    pProduct->setFont(bold);
    QLabel* pText = NewLabel(QString::fromUtf8(kAboutText), "versionText");
    QLabel* pBuild = NewLabel(QStringLiteral("Build %1, commit %2")
                                  .arg(QString::fromLatin1(kBuildVersion), QString::fromLatin1(kBuildCommit)),
                              "buildText");
    QLabel* pLicense = NewLabel(QString::fromUtf8(kAboutLicenseText), "licenseText");
    pLicense->setWordWrap(true);

    auto* pTexts = new QVBoxLayout;
    pTexts->addWidget(pProduct);
    pTexts->addWidget(pText);
    pTexts->addWidget(pBuild);
    pTexts->addSpacing(8);
    pTexts->addWidget(pLicense);

    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok);
    pButtons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    // The button box only reports the click; without this connection OK would not close the
    // dialog.
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* pRow = new QHBoxLayout;
    pRow->addWidget(pIcon, 0, Qt::AlignTop);
    pRow->addSpacing(12);
    pRow->addLayout(pTexts, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pRow);
    pLayout->addWidget(pButtons);
    // Wide enough that the licence wraps into a few lines, not a column.
    pLicense->setMinimumWidth(pLicense->fontMetrics().averageCharWidth() * 52);
    // Taken last, after the texts and the licence's minimum width are set: the size is computed
    // once and does not follow later changes.
    setFixedSize(sizeHint());
}
