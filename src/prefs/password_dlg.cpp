// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_dlg.h"

#include "prefs/dialog_buttons.h"

#include "secret_line_edit.h"
#include "password_record.h"
#include "password_store.h"
#include "secret_bytes.h"

#include "platform/core/prompter.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Sets, changes or removes the start-up password. The first show runs OnInitDialog(), which looks
// for a password file and puts a placeholder there if it cannot open one. OK checks the two
// entries and replaces the file with a new record, or removes it when the box is unticked; Cancel
// takes the placeholder away again. UpdateData() moves values between the controls and the
// members, and the members hold typed passwords just for the length of a check, after which they
// are wiped.
const QString kFillInTip = QStringLiteral("Fill in the password and confirm.");
const QString kCheckBoxTip = QStringLiteral("Check the box to use login passwd.");

CSecretLineEdit* NewPasswordEdit(const QString& strName, QWidget* pParent)
{
    auto* pEdit = new CSecretLineEdit(pParent);
    pEdit->setObjectName(strName);
    return pEdit;
}

// The message that keeps the dialog open, or an empty text. The mismatch
// test comes first.
QString EntryRefusal(const QString& strPassword, const QString& strConfirm)
{
    // "abc" with an empty confirmation is reported as a mismatch; two empty entries pass this test
    // and are caught by the next.
    if (strPassword != strConfirm)
        return QStringLiteral("Confirm Password");
    if (strPassword.isEmpty())
        return QStringLiteral("Enter Password");
    // The edits refuse longer texts as they are typed or pasted.
    if (CSecretBytes(strPassword).Size() > kMaxPasswordBytes)
        return QStringLiteral("A password has at most 99 bytes.");
    return {};
}

QLabel* NewLabel(const QString& strText, const QString& strName, QWidget* pParent)
{
    auto* pLabel = new QLabel(strText, pParent);
    pLabel->setObjectName(strName);
    return pLabel;
}

} // namespace

// Builds the controls but leaves the password file alone; their first values come with
// showEvent().
CPasswordDlg::CPasswordDlg(CPrompter& prompter, QWidget* pParent) : QDialog(pParent), m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("Password Setting"));
    setObjectName(QStringLiteral("dialog195"));

    const DialogButtons buttons = MakeOkCancelButtons(this);
    m_pOkButton = buttons.pOk;
    m_pCancelButton = buttons.pCancel;
    // The buttons are no tab stops; Enter and Esc reach them.
    m_pOkButton->setFocusPolicy(Qt::ClickFocus);
    m_pCancelButton->setFocusPolicy(Qt::ClickFocus);

    auto* pGroup = new QGroupBox(QStringLiteral("Password"), this);
    pGroup->setObjectName(QStringLiteral("groupPassword"));
    m_pUseBox = new QCheckBox(QStringLiteral("Use Password"), pGroup);
    m_pUseBox->setObjectName(QStringLiteral("check1023"));
    m_pTip = NewLabel(QStringLiteral("password tip"), QStringLiteral("static1026"), pGroup);
    m_pTip->setWordWrap(true);
    // Room for either tip in two whole lines: a wrapped label's height does
    // not follow its width in a grid, so it is given here.
    const QFontMetrics metrics = m_pTip->fontMetrics();
    const int nLongest = std::max(metrics.horizontalAdvance(kFillInTip), metrics.horizontalAdvance(kCheckBoxTip));
    // Half the longer tip plus four characters of slack for an uneven break: with a 200-pixel tip
    // and 6-pixel characters that is 100 + 24 = 124 pixels.
    m_pTip->setMinimumWidth(nLongest / 2 + 4 * metrics.averageCharWidth());
    m_pTip->setMinimumHeight(2 * metrics.lineSpacing() + metrics.descent());
    m_pPasswordEdit = NewPasswordEdit(QStringLiteral("edit1024"), pGroup);
    m_pConfirmEdit = NewPasswordEdit(QStringLiteral("edit1025"), pGroup);

    auto* pGroupLayout = new QGridLayout(pGroup);
    pGroupLayout->addWidget(m_pUseBox, 0, 0);
    pGroupLayout->addWidget(m_pTip, 0, 1);
    pGroupLayout->addWidget(NewLabel(QStringLiteral("Password"), QStringLiteral("staticPassword"), pGroup), 1, 0);
    pGroupLayout->addWidget(m_pPasswordEdit, 1, 1);
    pGroupLayout->addWidget(
        NewLabel(QStringLiteral("Confirm Password"), QStringLiteral("staticConfirmPassword"), pGroup), 2, 0);
    pGroupLayout->addWidget(m_pConfirmEdit, 2, 1);

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pOkButton);
    pButtons->addWidget(m_pCancelButton);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pGroup);
    pLayout->addLayout(pButtons);

    setTabOrder(m_pUseBox, m_pPasswordEdit);
    setTabOrder(m_pPasswordEdit, m_pConfirmEdit);
    m_pUseBox->setFocus();

    connect(m_pOkButton, &QPushButton::clicked, this, &CPasswordDlg::accept);
    connect(m_pCancelButton, &QPushButton::clicked, this, &CPasswordDlg::reject);
    connect(m_pUseBox, &QCheckBox::clicked, this, &CPasswordDlg::OnUsePassword);
}

// Covers a dialog destroyed without OK or Cancel. The edits are child widgets, deleted by the base
// class after this body, so they can still be wiped here.
CPasswordDlg::~CPasswordDlg()
{
    WipeEntries();
}

void CPasswordDlg::showEvent(QShowEvent* pEvent)
{
    // A later show, such as after hiding, must not run the set-up again, which would empty the
    // entries. The flag is set before the call, so a show event arriving during its message does
    // not start it twice.
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(pEvent);
}

void CPasswordDlg::OnInitDialog()
{
    const QString strPath = PasswordFilePath();
    // The stored password is never read back into the dialog.
    WipeText(m_strPassword);
    WipeText(m_strConfirm);
    // An existing file ticks the box; the entries stay empty, so OK with the box ticked asks for a
    // password again.
    if (OpenExistingForUpdate(strPath)) {
        m_bUsePassword = true;
        m_strTip = kFillInTip;
    } else {
        m_bUsePassword = false;
        m_strTip = kCheckBoxTip;
        // accept() requires a file to be in place. If none can be made, the dialog stays usable
        // after the message, but OK will report a failure unless a file has appeared by then.
        if (!CreatePlaceholder(strPath))
            m_prompter.MessageBox(QStringLiteral("Logon as Administrator group"));
    }
    UpdateData(false);
}

void CPasswordDlg::OnUsePassword()
{
    // Taken before UpdateData(true) overwrites the member with the new state of the box.
    const bool bWasOn = m_bUsePassword;
    UpdateData(true);
    if (m_bUsePassword != bWasOn) {
        m_strTip = m_bUsePassword ? kFillInTip : kCheckBoxTip;
        UpdateData(false);
    }
    // The click needed these copies just to pass the texts through UpdateData(); accept() reads
    // the edits afresh.
    WipeText(m_strPassword);
    WipeText(m_strConfirm);
}

// With true, the controls go into the members without any check, which is left to accept(); with
// false, the members go into the controls and the edits are enabled to match the box.
void CPasswordDlg::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_bUsePassword = m_pUseBox->isChecked();
        m_strConfirm = m_pConfirmEdit->text();
        m_strPassword = m_pPasswordEdit->text();
        m_strTip = m_pTip->text();
        return;
    }
    m_pUseBox->setChecked(m_bUsePassword);
    // The typed texts live in the edits; members only carry them for a check.
    if (m_pConfirmEdit->text() != m_strConfirm)
        m_pConfirmEdit->setText(m_strConfirm);
    // setText() would move the cursor and drop the undo history, so an unchanged text is left
    // alone.
    if (m_pPasswordEdit->text() != m_strPassword)
        m_pPasswordEdit->setText(m_strPassword);
    m_pTip->setText(m_strTip);
    ShowBoxState();
}

void CPasswordDlg::ShowBoxState()
{
    // A disabled edit keeps its text; accept() does not check it while the box is unticked.
    m_pPasswordEdit->setEnabled(m_bUsePassword);
    m_pConfirmEdit->setEnabled(m_bUsePassword);
}

void CPasswordDlg::accept()
{
    UpdateData(true);
    if (m_bUsePassword) {
        const QString strRefusal = EntryRefusal(m_strPassword, m_strConfirm);
        if (!strRefusal.isEmpty()) {
            // The copies go, but the dialog stays open and the edits are not cleared, so the user
            // can correct the entry.
            WipeText(m_strPassword);
            WipeText(m_strConfirm);
            m_prompter.MessageBox(strRefusal);
            return;
        }
    }
    const QString strPath = PasswordFilePath();
    // The file in place (normally the placeholder) must be there to be replaced or removed.
    const bool bStored = PasswordFileExists(strPath)
                         && (m_bUsePassword ? StorePassword(strPath) : RemovePasswordFile(strPath));
    // Must follow StorePassword(), which builds the record from m_strPassword.
    WipeEntries();
    // A missing file, a failed record and a failed replacement or removal all end in this message,
    // and the dialog closes after it.
    if (!bStored)
        m_prompter.MessageBox(QStringLiteral("Logon again as Administrator of this system"));
    QDialog::accept();
}

bool CPasswordDlg::StorePassword(const QString& strPath)
{
    QByteArray record;
    // The record is built first; if that fails, the && leaves the file in place untouched.
    return BuildVerifierRecord(m_strPassword, record) && ReplacePasswordFile(strPath, record);
}

// Cancel, Esc and closing the window come here. The placeholder that OnInitDialog() may have made
// has to go, as no password was set.
void CPasswordDlg::reject()
{
    RemoveIfPlaceholder(PasswordFilePath());
    WipeEntries();
    QDialog::reject();
}

// Runs when the dialog is closed and once more from the destructor, so it has to cope with entries
// that are already empty.
void CPasswordDlg::WipeEntries()
{
    // The edits' storage, which the members may share, is overwritten first;
    // then the members are their texts' only owners.
    m_pPasswordEdit->Wipe();
    m_pConfirmEdit->Wipe();
    WipeText(m_strPassword);
    WipeText(m_strConfirm);
}
