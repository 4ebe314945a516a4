// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_path_dlg.h"

#include "prefs/dialog_buttons.h"

#include "platform/core/prompter.h"
#include "settings/settings_keys.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Lets the user pick the default folder and stores it with a separator at its end. The constructor
// builds the controls and then calls OnInitDialog(), which shows the stored folder without that
// separator. OnBrowse() puts a chosen folder into the read-only field, and accept() takes the
// field's text, adds the separator through StoredPath() and writes the setting. Until OK is
// pressed nothing is stored.
CFilePathDlg::CFilePathDlg(CPrompter& prompter, QWidget* pParent) : QDialog(pParent), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("File Path Setting"));
    setObjectName(QStringLiteral("dialog193"));

    const DialogButtons buttons = MakeOkCancelButtons(this);
    m_pOkButton = buttons.pOk;
    m_pCancelButton = buttons.pCancel;

    auto* pGroup = new QGroupBox(QStringLiteral("Default File Path"), this);
    pGroup->setObjectName(QStringLiteral("groupDefaultFilePath"));
    m_pPathEdit = new QLineEdit(pGroup);
    m_pPathEdit->setObjectName(QStringLiteral("edit1018"));
    m_pPathEdit->setReadOnly(true);
    m_pPathEdit->setMinimumWidth(m_pPathEdit->fontMetrics().averageCharWidth() * 48);
    m_pBrowseButton = new QPushButton(QStringLiteral("Browse"), pGroup);
    m_pBrowseButton->setObjectName(QStringLiteral("button1019"));
    m_pBrowseButton->setAutoDefault(false);

    auto* pGroupLayout = new QHBoxLayout(pGroup);
    pGroupLayout->addWidget(m_pPathEdit, 1);
    pGroupLayout->addWidget(m_pBrowseButton);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pOkButton);
    pButtons->addWidget(m_pCancelButton);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pGroup);
    pLayout->addLayout(pButtons);

    setTabOrder(m_pOkButton, m_pCancelButton);
    setTabOrder(m_pCancelButton, m_pPathEdit);
    setTabOrder(m_pPathEdit, m_pBrowseButton);

    connect(m_pOkButton, &QPushButton::clicked, this, &CFilePathDlg::accept);
    connect(m_pCancelButton, &QPushButton::clicked, this, &CFilePathDlg::reject);
    connect(m_pBrowseButton, &QPushButton::clicked, this, &CFilePathDlg::OnBrowse);

    OnInitDialog();
}

namespace {
// The stored form ends with a separator, the shown one does not, except the
// root folder, which is the separator alone in both.
QString ShownPath(QString strStored)
{
    // A loop, so that several separators at the end go too: "/srv/logs//" becomes "/srv/logs". The
    // length test stops at one character, which keeps "/" from becoming empty.
    while (strStored.size() > 1 && strStored.endsWith(QDir::separator()))
        strStored.chop(1);
    return strStored;
}

// "/srv/logs" becomes "/srv/logs/", and "/" stays as it is. An empty text would come out as the
// separator alone, the root folder, so accept() must refuse it first.
QString StoredPath(const QString& strShown)
{
    return strShown.endsWith(QDir::separator()) ? strShown : strShown + QDir::separator();
}
} // namespace

void CFilePathDlg::OnInitDialog()
{
    // An empty value stands for the current folder.
    m_strPath = ReadSettingText(Setting::DefaultFilePath);
    if (m_strPath.isEmpty())
        m_strPath = QDir::currentPath();
    m_strPath = ShownPath(m_strPath);
    m_pPathEdit->setText(m_strPath);
}

void CFilePathDlg::OnBrowse()
{
    const std::optional<QString> folder = m_prompter.BrowseForFolder(
        QStringLiteral("Please select a Directory to save DataScope files"), m_pPathEdit->text());
    // A cancelled browser gives no folder and leaves the field and m_strPath untouched.
    if (!folder)
        return;
    m_strPath = *folder;
    m_pPathEdit->setText(m_strPath);
}

void CFilePathDlg::accept()
{
    m_strPath = m_pPathEdit->text();
    if (m_strPath.isEmpty()) {
        m_prompter.MessageBox(QStringLiteral("Please enter default file path"));
        return;
    }
    // A folder from the browser is not trimmed on its way here; StoredPath() adds no second
    // separator if it already ends with one.
    WriteSettingText(Setting::DefaultFilePath, StoredPath(m_strPath));
    QDialog::accept();
}
