// SPDX-License-Identifier: GPL-3.0-or-later
#include "login_dlg.h"

#include "secret_line_edit.h"

#include "password_store.h"
#include "secret_bytes.h"

#include "platform/core/prompter.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Asks for the start-up password and ends with Accepted when it matches the stored credential.
// exec() first lets OnInitDialog() read the password file, which may settle the result without
// showing the dialog. Otherwise the Login button and the Enter key, caught in eventFilter() or
// keyPressEvent(), lead to OnLogin(), which compares the typed text with m_expected. Both ways
// out, accept() and reject(), pass through done(), which clears the password and the credential.
bool IsEnterKey(const QEvent* pEvent)
{
    if (pEvent->type() != QEvent::KeyPress)
        return false;
    const int nKey = static_cast<const QKeyEvent*>(pEvent)->key();
    return nKey == Qt::Key_Return || nKey == Qt::Key_Enter;
}

} // namespace

CLoginDlg::CLoginDlg(CPrompter& prompter, QWidget* pParent)
    : QDialog(pParent),
      m_prompter(prompter),
      m_pPasswordEdit(new CSecretLineEdit(this)),
      m_pLoginButton(new QPushButton(QStringLiteral("Login"), this)),
      m_pCancelButton(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(QStringLiteral("Sendaric Login"));
    setObjectName(QStringLiteral("dialog182"));

    auto* pLabel = new QLabel(QStringLiteral("Enter Password"), this);
    pLabel->setObjectName(QStringLiteral("staticEnterPassword"));
    m_pPasswordEdit->setObjectName(QStringLiteral("edit1024"));
    m_pLoginButton->setObjectName(QStringLiteral("button1029"));
    m_pCancelButton->setObjectName(QStringLiteral("button2"));
    // Enter runs the check itself; no button may take it as a default press.
    for (QPushButton* pButton : {m_pLoginButton, m_pCancelButton}) {
        pButton->setAutoDefault(false);
        pButton->setDefault(false);
    }

    auto* pLayout = new QGridLayout(this);
    pLayout->addWidget(pLabel, 0, 0);
    pLayout->addWidget(m_pPasswordEdit, 0, 1, 1, 2);
    pLayout->addWidget(m_pLoginButton, 1, 1);
    pLayout->addWidget(m_pCancelButton, 1, 2);
    setTabOrder(m_pPasswordEdit, m_pLoginButton);
    setTabOrder(m_pLoginButton, m_pCancelButton);

    // A key press goes to the focused control before the dialog, so the filter has to sit on the
    // controls themselves.
    for (QWidget* pControl : std::initializer_list<QWidget*>{m_pPasswordEdit, m_pLoginButton, m_pCancelButton})
        pControl->installEventFilter(this);
    connect(m_pLoginButton, &QPushButton::clicked, this, &CLoginDlg::OnLogin);
    connect(m_pCancelButton, &QPushButton::clicked, this, &CLoginDlg::reject);
}

// The dialog must be run through exec(): show() would skip OnInitDialog() and leave m_expected
// unread. When that returns false, result() holds what it set.
int CLoginDlg::exec()
{
    if (!OnInitDialog())
        return result();
    m_pPasswordEdit->setFocus();
    return QDialog::exec();
}

bool CLoginDlg::OnInitDialog()
{
    const QString strPath = PasswordFilePath();
    ReadPasswordFile(strPath, m_expected);
    // A kind without a case here would drop out of the switch and show the dialog. A missing
    // password passes; a file that cannot be used rejects after a message.
    switch (m_expected.GetKind()) {
    case CStoredCredential::Kind::None: setResult(Accepted); return false;
    case CStoredCredential::Kind::Unreadable:
        // Start-up must not go on as if no password were set.
        m_prompter.MessageBox(QStringLiteral("The password file %1 cannot be read.").arg(strPath),
                              CPrompter::Icon::Error);
        setResult(Rejected);
        return false;
    case CStoredCredential::Kind::Unprotected:
        m_prompter.MessageBox(UnprotectedPasswordFileText(strPath), CPrompter::Icon::Error);
        setResult(Rejected);
        return false;
    case CStoredCredential::Kind::Damaged:
        m_prompter.MessageBox(QStringLiteral("The password file %1 is damaged.").arg(strPath), CPrompter::Icon::Error);
        setResult(Rejected);
        return false;
    case CStoredCredential::Kind::Empty:
    case CStoredCredential::Kind::Shifted:
    case CStoredCredential::Kind::Verifier: break;
    }
    return true;
}

void CLoginDlg::OnLogin()
{
    m_strPassword = m_pPasswordEdit->text();
    if (m_expected.Matches(m_strPassword)) {
        accept();
        return;
    }
    // On a match this is left to done(), which accept() calls.
    WipeText(m_strPassword);
    // The typed text stays in the edit for another try.
    m_prompter.MessageBox(QStringLiteral("Invalid Passwd"));
}

// Cancel, Esc and a successful login all arrive here. Clearing m_expected is no loss for a later
// exec(), which reads the file again.
void CLoginDlg::done(int nResult)
{
    m_strPassword.clear();
    m_pPasswordEdit->Wipe();
    m_expected.Clear();
    QDialog::done(nResult);
}

bool CLoginDlg::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Enter anywhere in the dialog, also on Cancel, is the login check.
    if (IsEnterKey(pEvent)) {
        OnLogin();
        // The press ends here, so Enter on Cancel does not reach the button; Space still presses
        // it.
        return true;
    }
    return QDialog::eventFilter(pWatched, pEvent);
}

// For presses that reach the dialog itself, past the filter on the controls. Other keys go on to
// QDialog, where Esc rejects.
void CLoginDlg::keyPressEvent(QKeyEvent* pEvent)
{
    if (IsEnterKey(pEvent)) {
        OnLogin();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}
