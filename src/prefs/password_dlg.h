// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Password Setting: sets, changes or removes the start-up password. While it
// is open over a machine without a password, an empty placeholder file
// stands in the password file's place; Cancel removes it again.

#include <QDialog>

class CSecretLineEdit;

class CPrompter;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CPasswordDlg : public QDialog {
    Q_OBJECT
public:
    CPasswordDlg(CPrompter& prompter, QWidget* pParent);
    ~CPasswordDlg() override;

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    void OnInitDialog();
    void OnUsePassword();
    // true: controls into members; false: members into controls.
    void UpdateData(bool bSaveAndValidate);
    void ShowBoxState();
    bool StorePassword(const QString& strPath);
    void WipeEntries();

    CPrompter& m_prompter;
    bool m_bInitialised = false;
    bool m_bUsePassword = false;
    QString m_strConfirm;
    QString m_strPassword;
    QString m_strTip;

    QCheckBox* m_pUseBox;
    QLabel* m_pTip;
    CSecretLineEdit* m_pPasswordEdit;
    CSecretLineEdit* m_pConfirmEdit;
    QPushButton* m_pOkButton;
    QPushButton* m_pCancelButton;
};
