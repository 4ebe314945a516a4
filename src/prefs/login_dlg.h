// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The start-up login dialog: asks for the password kept in the password
// file. With no file it ends at once with the OK result and is never shown.

#include "password_record.h"

#include <QDialog>

class CSecretLineEdit;

class CPrompter;
class QLineEdit;
class QPushButton;

class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLoginDlg(CPrompter& prompter, QWidget* pParent = nullptr);

    int exec() override;
    void done(int nResult) override;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;

private:
    // Reads the password file; false when the dialog ends without showing.
    bool OnInitDialog();
    void OnLogin();

    CPrompter& m_prompter;
    CSecretLineEdit* m_pPasswordEdit;
    QPushButton* m_pLoginButton;
    QPushButton* m_pCancelButton;
    QString m_strPassword;
    CStoredCredential m_expected;
};
