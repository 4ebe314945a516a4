// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Communication Options: what happens to a device whose connection fails or
// comes back, and the port the console listens on. A changed port takes
// effect at once; connections already accepted stay.

#include "prefs/accept_from_field.h"

#include <QDialog>

class CDeviceLink;
class CPrompter;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CCommOptionDlg : public QDialog {
    Q_OBJECT
public:
    CCommOptionDlg(CPrompter& prompter, CDeviceLink& link, QWidget* pParent = nullptr);

    void accept() override;

private:
    void OnInitDialog();
    // true: controls into members, false when the port field holds no
    // integer (the message has been shown); false: members into controls.
    bool UpdateData(bool bSaveAndValidate);
    void ReadCheckBoxes();
    void OnAutoDelete();
    void ShowResumeBoxes(bool bEnabled);
    // Listens on the new port; false (after a message) when it cannot.
    // bChanged: the port differs from the stored one (and the user is told).
    bool Relisten(int nPort, bool bChanged);

    CPrompter& m_prompter;
    CDeviceLink& m_link;
    int m_nPortAtStart = 0;
    bool m_bAutoDelete = false;
    bool m_bResumeDataScope = true;
    bool m_bResumePortWindow = true;
    int m_nListeningPort = 0;

    QCheckBox* m_pAutoDeleteBox;
    QCheckBox* m_pResumeDataScopeBox;
    QCheckBox* m_pResumePortWindowBox;
    QLineEdit* m_pPortEdit;
    CAcceptFromField m_acceptFrom{this};
    QPushButton* m_pOkButton;
    QPushButton* m_pCancelButton;
};
