// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File, "Connect to Fleet Broker...": the broker's URL, the login, the CA
// file for mqtts and whether the desktop's secret store keeps the password.
// It only asks and checks; the caller keeps the settings and the password.

#include "settings/broker_setting.h"

#include <QDialog>

class CPrompter;
class CSecretLineEdit;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the secret store said about the stored URL and user's password.
struct BrokerSecretProbe {
    enum class State { Remembered, None, Unavailable };
    State state = State::None;
    QString strRemembered; // the kept password (Remembered)
    QString strError;      // why the store cannot be used (Unavailable)
};

class CBrokerConnectDlg : public QDialog {
    Q_OBJECT
public:
    CBrokerConnectDlg(CPrompter& prompter, const BrokerSettings& settings, const BrokerSecretProbe& probe,
                      QWidget* pParent = nullptr);
    ~CBrokerConnectDlg() override;

    // Valid after the dialog was accepted.
    const BrokerSettings& Settings() const { return m_settings; }
    const QString& Password() const { return m_strPassword; }
    // The password was typed now (so it is to be kept), not the remembered one.
    bool PasswordTyped() const { return m_bPasswordTyped; }

    void accept() override;

private:
    void OnUrlEdited();
    void OnBrowse();
    // The message that keeps the dialog open, or an empty text.
    QString Refusal() const;

    CPrompter& m_prompter;
    const BrokerSettings m_stored;
    const BrokerSecretProbe m_probe;
    BrokerSettings m_settings;
    QString m_strPassword;
    bool m_bPasswordTyped = false;

    QLineEdit* m_pUrlEdit;
    QLineEdit* m_pUserEdit;
    CSecretLineEdit* m_pPasswordEdit;
    QLineEdit* m_pCaEdit;
    QPushButton* m_pBrowseButton;
    QCheckBox* m_pRememberBox;
    QLabel* m_pStoreNote;
};
