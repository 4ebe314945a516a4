// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker_connect_dlg.h"

#include "prefs/dialog_buttons.h"
#include "prefs/secret_line_edit.h"

#include "fleetbus/broker_address.h"
#include "platform/core/prompter.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* NewEdit(const QString& strName, const QString& strText, QWidget* pParent)
{
    auto* pEdit = new QLineEdit(strText, pParent);
    pEdit->setObjectName(strName);
    return pEdit;
}

bool IsLoopback(const QString& strHost)
{
    if (strHost.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(strHost);
    return !address.isNull() && address.isLoopback();
}

} // namespace

// m_stored keeps the settings as they came in, as the base and the comparison for accept().
// m_settings is the result and is replaced only when accept() passes, so a cancelled dialog leaves
// it as given.
CBrokerConnectDlg::CBrokerConnectDlg(CPrompter& prompter, const BrokerSettings& settings,
                                     const BrokerSecretProbe& probe, QWidget* pParent)
    : QDialog(pParent), m_prompter(prompter), m_stored(settings), m_probe(probe), m_settings(settings)
{
    setWindowTitle(QStringLiteral("Connect to Fleet Broker"));
    setObjectName(QStringLiteral("brokerConnectDialog"));

    m_pUrlEdit = NewEdit(QStringLiteral("brokerUrl"), settings.strUrl, this);
    m_pUrlEdit->setPlaceholderText(QStringLiteral("mqtts://broker.example.net:8883"));
    m_pUrlEdit->setMinimumWidth(m_pUrlEdit->fontMetrics().averageCharWidth() * 40);
    m_pUserEdit = NewEdit(QStringLiteral("brokerUser"), settings.strUser, this);
    m_pPasswordEdit = new CSecretLineEdit(this);
    m_pPasswordEdit->setObjectName(QStringLiteral("brokerPassword"));
    // Only a hint: the remembered password itself is not put into the edit. accept() takes it from
    // the probe when the field is left empty.
    if (probe.state == BrokerSecretProbe::State::Remembered)
        m_pPasswordEdit->setPlaceholderText(QStringLiteral("(remembered)"));
    m_pCaEdit = NewEdit(QStringLiteral("brokerCaFile"), settings.strCaFile, this);
    m_pCaEdit->setPlaceholderText(QStringLiteral("the system's certificate authorities"));
    m_pBrowseButton = new QPushButton(QStringLiteral("Browse..."), this);
    m_pBrowseButton->setObjectName(QStringLiteral("brokerCaBrowse"));
    // Push buttons in a dialog are auto-default, so Enter could otherwise open the file dialog
    // instead of confirming.
    m_pBrowseButton->setAutoDefault(false);
    m_pRememberBox = new QCheckBox(QStringLiteral("Remember password"), this);
    m_pRememberBox->setObjectName(QStringLiteral("brokerRemember"));
    m_pStoreNote = new QLabel(this);
    m_pStoreNote->setObjectName(QStringLiteral("brokerStoreNote"));
    m_pStoreNote->setWordWrap(true);
    if (probe.state == BrokerSecretProbe::State::Unavailable) {
        // Said plainly, and nothing kept elsewhere instead.
        m_pRememberBox->setChecked(false);
        m_pRememberBox->setEnabled(false);
        m_pStoreNote->setText(QStringLiteral("The desktop's secret store cannot be used (%1). The password is not "
                                             "kept: it is asked at each connect.")
                                  .arg(probe.strError));
    } else {
        m_pRememberBox->setChecked(settings.bRememberPassword);
        m_pStoreNote->hide();
    }

    auto* pCaRow = new QHBoxLayout;
    pCaRow->addWidget(m_pCaEdit, 1);
    pCaRow->addWidget(m_pBrowseButton);
    auto* pForm = new QFormLayout;
    pForm->addRow(QStringLiteral("Broker URL:"), m_pUrlEdit);
    pForm->addRow(QStringLiteral("User:"), m_pUserEdit);
    pForm->addRow(QStringLiteral("Password:"), m_pPasswordEdit);
    pForm->addRow(QStringLiteral("CA file:"), pCaRow);
    pForm->addRow(QString(), m_pRememberBox);

    const DialogButtons buttons = MakeOkCancelButtons(this);
    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(buttons.pOk);
    pButtons->addWidget(buttons.pCancel);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    pLayout->addWidget(m_pStoreNote);
    pLayout->addLayout(pButtons);

    connect(buttons.pOk, &QPushButton::clicked, this, &CBrokerConnectDlg::accept);
    connect(buttons.pCancel, &QPushButton::clicked, this, &CBrokerConnectDlg::reject);
    connect(m_pBrowseButton, &QPushButton::clicked, this, &CBrokerConnectDlg::OnBrowse);
    connect(m_pUrlEdit, &QLineEdit::textChanged, this, &CBrokerConnectDlg::OnUrlEdited);
    // The URL was set before the signal was connected, so the CA controls get their first state
    // from this direct call.
    OnUrlEdited();
    // The password is what is missing when the rest is known.
    if (!settings.strUrl.isEmpty() && !settings.strUser.isEmpty())
        m_pPasswordEdit->setFocus();
}

CBrokerConnectDlg::~CBrokerConnectDlg() = default;

// A prefix test is enough here, since the URL may not parse while it is being typed; accept() goes
// by the parsed address. The CA text stays in the disabled field and can be used again if the user
// returns to mqtts.
void CBrokerConnectDlg::OnUrlEdited()
{
    // A CA file means something for mqtts only.
    const bool bTls = m_pUrlEdit->text().trimmed().startsWith(QLatin1String("mqtts://"));
    m_pCaEdit->setEnabled(bTls);
    m_pBrowseButton->setEnabled(bTls);
}

void CBrokerConnectDlg::OnBrowse()
{
    FileDialogRequest request;
    request.strTitle = QStringLiteral("Certificate Authority");
    request.strInitialName = m_pCaEdit->text();
    request.strFilter = QStringLiteral("Certificates (*.crt;*.pem)|*.crt;*.pem|All Files (*.*)|*.*|");
    // A cancelled file dialog gives no path and leaves the present entry alone.
    if (const std::optional<QString> path = m_prompter.GetOpenFileName(request))
        m_pCaEdit->setText(*path);
}

// Returns the first problem found, in the order URL, CA file, user; an empty string means the
// input is acceptable. A leftover CA path is not checked for plain mqtt, because accept() drops it
// there.
QString CBrokerConnectDlg::Refusal() const
{
    BrokerAddress address;
    QString error;
    if (!ParseBrokerUrl(m_pUrlEdit->text().trimmed(), address, error))
        return QStringLiteral("The broker URL is not usable: %1.").arg(error);
    const QString strCa = m_pCaEdit->text().trimmed();
    if (address.bTls && !strCa.isEmpty() && !QFileInfo(strCa).isFile())
        return QStringLiteral("The CA file %1 is not a readable file.").arg(strCa);
    // The reverse is allowed: a user without a password passes.
    if (m_pUserEdit->text().isEmpty() && !m_pPasswordEdit->text().isEmpty())
        return QStringLiteral("A password needs a user.");
    return {};
}

// Every early return leaves the dialog open and the results untouched, so the user can correct the
// input or choose another broker after declining the question.
void CBrokerConnectDlg::accept()
{
    const QString strRefusal = Refusal();
    if (!strRefusal.isEmpty()) {
        m_prompter.MessageBox(strRefusal, CPrompter::Icon::Warning);
        m_pUrlEdit->setFocus();
        return;
    }
    // Starting from the stored settings keeps the values of any field this dialog does not edit.
    BrokerSettings settings = m_stored;
    settings.strUrl = m_pUrlEdit->text().trimmed();
    settings.strUser = m_pUserEdit->text();
    BrokerAddress address;
    QString error;
    // The return value needs no test, because Refusal() has just parsed the same trimmed text. The
    // call is repeated for bTls and strHost.
    ParseBrokerUrl(settings.strUrl, address, error);
    settings.strCaFile = address.bTls ? m_pCaEdit->text().trimmed() : QString();
    // A disabled box means the secret store is unavailable, not that the user declined. If the
    // stored choice was true, the box shows unchecked but the setting stays true for a time when
    // the store works again.
    settings.bRememberPassword = m_pRememberBox->isEnabled() ? m_pRememberBox->isChecked() : m_stored.bRememberPassword;

    // An empty field keeps the remembered password of the same login.
    const bool bSameLogin = settings.strUrl == m_stored.strUrl && settings.strUser == m_stored.strUser;
    // A copy of its own: the edit overwrites the storage its text shares when it goes.
    const QString strTyped = m_pPasswordEdit->text();
    // Building from pointer and length copies the characters; an ordinary QString copy would share
    // the buffer with the edit.
    QString strPassword(strTyped.constData(), strTyped.size());
    const bool bTyped = !strPassword.isEmpty();
    // A changed URL or user rules the remembered password out, so it is not sent to another broker
    // or for another user. An empty field then gives an empty password.
    if (!bTyped && bSameLogin && m_probe.state == BrokerSecretProbe::State::Remembered)
        strPassword = m_probe.strRemembered;
    // Plain MQTT carries the password as it stands: only to this machine
    // without asking.
    if (!address.bTls && !strPassword.isEmpty() && !IsLoopback(address.strHost)
        && !m_prompter.AskYesNo(
            QStringLiteral("mqtt:// sends the password to %1 unencrypted. Connect anyway?").arg(address.strHost)))
        return;
    // The three results are set together, only once nothing can refuse any more. The base class's
    // accept() then closes the dialog.
    m_settings = settings;
    m_strPassword = strPassword;
    // This stays false for a password taken from the store, so the two origins can be told apart.
    m_bPasswordTyped = bTyped;
    QDialog::accept();
}
