#include "shell/about_dlg.h"

#include "platform/ui/image_list.h"
#include "res/resource_tables.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* pParent) : QDialog(pParent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QString::fromUtf8(kAboutTitle));
    auto* pIcon = new QLabel;
    pIcon->setObjectName(QStringLiteral("programIcon"));
    pIcon->setPixmap(RenderSvg(QString::fromUtf8(kProgramIcon), QSize(32, 32)));
    auto* pText = new QLabel(QString::fromUtf8(kAboutText));
    pText->setObjectName(QStringLiteral("versionText"));
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok);
    pButtons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* pRow = new QHBoxLayout;
    pRow->addWidget(pIcon);
    pRow->addSpacing(12);
    pRow->addWidget(pText, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pRow);
    pLayout->addWidget(pButtons);
    setFixedSize(sizeHint());
}
