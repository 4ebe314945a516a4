// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File Path Setting: the folder in which the capture and log file dialogs
// start. The folder is chosen with the folder browser only; the field that
// shows it takes no typing.

#include <QDialog>

class CPrompter;
class QLineEdit;
class QPushButton;

class CFilePathDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFilePathDlg(CPrompter& prompter, QWidget* pParent = nullptr);

    void accept() override;

private:
    void OnInitDialog();
    void OnBrowse();

    CPrompter& m_prompter;
    QString m_strPath;

    QLineEdit* m_pPathEdit;
    QPushButton* m_pBrowseButton;
    QPushButton* m_pOkButton;
    QPushButton* m_pCancelButton;
};
