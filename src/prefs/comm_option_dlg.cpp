// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm_option_dlg.h"

#include "prefs/dialog_buttons.h"

#include "devlink/device_link.h"
#include "platform/core/prompter.h"
#include "settings/settings_keys.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Shows the stored communication settings, checks the edits on OK and stores them once the console
// listens on the chosen port. The constructor builds the controls and ends with OnInitDialog(),
// which loads the settings into members and lets UpdateData(false) show them. OK runs accept():
// UpdateData(true) reads the controls back, the port's range and the accept-from field are
// checked, Relisten() opens the port where needed, and then the settings are written. A refusal on
// the way leaves the dialog open with nothing stored.
constexpr int kLargestPort = 65535;

QCheckBox* NewCheckBox(const QString& strText, const QString& strName, QWidget* pParent)
{
    auto* pBox = new QCheckBox(strText, pParent);
    pBox->setObjectName(strName);
    return pBox;
}

} // namespace

CCommOptionDlg::CCommOptionDlg(CPrompter& prompter, CDeviceLink& link, QWidget* pParent)
    : QDialog(pParent), m_prompter(prompter), m_link(link)
{
    setWindowTitle(QStringLiteral("Communication Options"));
    setObjectName(QStringLiteral("dialog194"));

    const DialogButtons buttons = MakeOkCancelButtons(this);
    m_pOkButton = buttons.pOk;
    m_pCancelButton = buttons.pCancel;

    auto* pGroup = new QGroupBox(QStringLiteral("Communication Option"), this);
    pGroup->setObjectName(QStringLiteral("groupCommunicationOption"));
    m_pAutoDeleteBox = NewCheckBox(QStringLiteral("Remove nodes automaticlly, if connections are failed"),
                                   QStringLiteral("check1020"), pGroup);
    m_pResumeDataScopeBox = NewCheckBox(QStringLiteral("Resume Datascope, if failed connections are restored "),
                                        QStringLiteral("check1021"), pGroup);
    m_pResumePortWindowBox = NewCheckBox(QStringLiteral("Resume PortManagement, if failed connections are restored "),
                                         QStringLiteral("check1022"), pGroup);
    auto* pPortLabel = new QLabel(QStringLiteral("Listening Port : "), pGroup);
    pPortLabel->setObjectName(QStringLiteral("staticListeningPort"));
    m_pPortEdit = new QLineEdit(pGroup);
    m_pPortEdit->setObjectName(QStringLiteral("edit1041"));
    m_pPortEdit->setAccessibleName(QStringLiteral("Listening port"));
    pPortLabel->setBuddy(m_pPortEdit);
    // The pattern keeps out signs and letters, but it lets an empty field and any number of digits
    // through, so UpdateData() and accept() still have to check the value.
    m_pPortEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pPortEdit));
    m_pPortEdit->setMaximumWidth(m_pPortEdit->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 10);

    auto* pPortRow = new QHBoxLayout;
    pPortRow->addWidget(pPortLabel);
    pPortRow->addWidget(m_pPortEdit);
    pPortRow->addStretch();
    auto* pGroupLayout = new QVBoxLayout(pGroup);
    pGroupLayout->addWidget(m_pAutoDeleteBox);
    pGroupLayout->addWidget(m_pResumeDataScopeBox);
    pGroupLayout->addWidget(m_pResumePortWindowBox);
    pGroupLayout->addLayout(pPortRow);
    pGroupLayout->addLayout(m_acceptFrom.Row());

    auto* pButtons = new QHBoxLayout;
    pButtons->addStretch();
    pButtons->addWidget(m_pOkButton);
    pButtons->addWidget(m_pCancelButton);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pGroup);
    pLayout->addLayout(pButtons);

    setTabOrder(m_pOkButton, m_pCancelButton);
    setTabOrder(m_pCancelButton, m_pAutoDeleteBox);
    setTabOrder(m_pAutoDeleteBox, m_pResumeDataScopeBox);
    setTabOrder(m_pResumeDataScopeBox, m_pResumePortWindowBox);
    setTabOrder(m_pResumePortWindowBox, m_pPortEdit);
    setTabOrder(m_pPortEdit, m_acceptFrom.Edit());

    connect(m_pOkButton, &QPushButton::clicked, this, &CCommOptionDlg::accept);
    connect(m_pCancelButton, &QPushButton::clicked, this, &CCommOptionDlg::reject);
    // clicked() comes from the user and not from setChecked(), so filling the box in
    // UpdateData(false) does not run OnAutoDelete().
    connect(m_pAutoDeleteBox, &QCheckBox::clicked, this, &CCommOptionDlg::OnAutoDelete);

    OnInitDialog();
}

// With automatic removal on, the two stored resume settings are not read: their boxes are greyed
// and shown checked, and OK in an untouched dialog writes both as 1.
void CCommOptionDlg::OnInitDialog()
{
    m_bAutoDelete = ReadSettingNumber(Setting::AutoDelete) != 0;
    if (m_bAutoDelete) {
        ShowResumeBoxes(false);
        m_bResumeDataScope = true;
        m_bResumePortWindow = true;
    } else {
        ShowResumeBoxes(true);
        m_bResumeDataScope = ReadSettingNumber(Setting::AutoDataScope) != 0;
        m_bResumePortWindow = ReadSettingNumber(Setting::AutoSendaric) != 0;
    }
    // The store keeps 32 bits; a value above the signed range reads as negative.
    m_nPortAtStart = static_cast<std::int32_t>(ReadSettingNumber(Setting::ListeningPort));
    // A stored 4294967295 reads as -1, and the field shows the default port. m_nPortAtStart keeps
    // the -1, so accept() takes that default for a changed port. A stored 0 is shown as it is and
    // is replaced in accept().
    m_nListeningPort = m_nPortAtStart < 0 ? kDefaultListeningPort : m_nPortAtStart;
    m_acceptFrom.Load();
    UpdateData(false);
}

bool CCommOptionDlg::UpdateData(bool bSaveAndValidate)
{
    if (!bSaveAndValidate) {
        m_pAutoDeleteBox->setChecked(m_bAutoDelete);
        m_pResumeDataScopeBox->setChecked(m_bResumeDataScope);
        m_pResumePortWindowBox->setChecked(m_bResumePortWindow);
        m_pPortEdit->setText(QString::number(m_nListeningPort));
        return true;
    }
    ReadCheckBoxes();
    bool bInteger = false;
    // An empty field fails here, and so does 99999999999, which does not fit an int. The boxes
    // have been read by then, but m_nListeningPort keeps its former value.
    const int nPort = m_pPortEdit->text().toInt(&bInteger);
    if (!bInteger) {
        m_prompter.MessageBox(QStringLiteral("Please enter an integer."));
        m_pPortEdit->setFocus();
        m_pPortEdit->selectAll();
        return false;
    }
    m_nListeningPort = nPort;
    return true;
}

void CCommOptionDlg::ReadCheckBoxes()
{
    m_bAutoDelete = m_pAutoDeleteBox->isChecked();
    m_bResumeDataScope = m_pResumeDataScopeBox->isChecked();
    m_bResumePortWindow = m_pResumePortWindowBox->isChecked();
}

// Only the boxes take part: a port field being edited is neither checked
// nor overwritten by a click.
void CCommOptionDlg::OnAutoDelete()
{
    // Read first, because the members are written back to the boxes below: unticking leaves the
    // resume boxes as they stand, while ticking clears and greys both.
    ReadCheckBoxes();
    if (m_bAutoDelete) {
        ShowResumeBoxes(false);
        m_bResumeDataScope = false;
        m_bResumePortWindow = false;
    } else {
        ShowResumeBoxes(true);
    }
    m_pResumeDataScopeBox->setChecked(m_bResumeDataScope);
    m_pResumePortWindowBox->setChecked(m_bResumePortWindow);
}

void CCommOptionDlg::ShowResumeBoxes(bool bEnabled)
{
    m_pResumeDataScopeBox->setEnabled(bEnabled);
    m_pResumePortWindowBox->setEnabled(bEnabled);
}

// The checks run from the cheapest to the one with an effect outside the dialog: the field's text,
// the port range, the accept-from field, then the listening socket. The settings are written after
// the last of them, so a failed Listen() leaves the stored port as it was.
void CCommOptionDlg::accept()
{
    if (!UpdateData(true))
        return;
    if (m_nListeningPort > kLargestPort) {
        m_prompter.MessageBox(QStringLiteral("Port number must not be larger than %1").arg(kLargestPort));
        m_pPortEdit->setFocus();
        m_pPortEdit->selectAll();
        return;
    }
    // Unlike the check above, this one does not return: a typed 0 becomes the default port, in the
    // member and in the field, and the run goes on with it.
    if (m_nListeningPort <= 0) {
        m_prompter.MessageBox(QStringLiteral("Port number must be larger than 0\n Setup will set default value(4000)"));
        m_nListeningPort = kDefaultListeningPort;
        m_pPortEdit->setText(QString::number(m_nListeningPort));
    }
    if (!m_acceptFrom.Validate(m_prompter))
        return;
    // The unchanged port is tried again while the console does not listen.
    const bool bChanged = m_nListeningPort != m_nPortAtStart;
    // Relisten() is skipped when the port is unchanged and the console listens. It must come
    // before the writes, since its failure is the last reason to keep the dialog open.
    if ((bChanged || !m_link.GetListenResult().bListening) && !Relisten(m_nListeningPort, bChanged)) {
        // The typed port stays for the user to correct; nothing is stored yet.
        m_pPortEdit->setFocus();
        m_pPortEdit->selectAll();
        return;
    }
    // The flags are stored as 1 or 0; OnInitDialog() takes any nonzero value as set.
    WriteSettingNumber(Setting::AutoDelete, m_bAutoDelete ? 1 : 0);
    WriteSettingNumber(Setting::AutoSendaric, m_bResumePortWindow ? 1 : 0);
    WriteSettingNumber(Setting::AutoDataScope, m_bResumeDataScope ? 1 : 0);
    WriteSettingNumber(Setting::ListeningPort, std::uint32_t(m_nListeningPort));
    m_acceptFrom.Store();
    QDialog::accept();
}

bool CCommOptionDlg::Relisten(int nPort, bool bChanged)
{
    const ListenResult& current = m_link.GetListenResult();
    // A second socket on the port in use would only fail.
    const bool bAlreadyThere = current.bListening && current.wPort == nPort;
    // accept() has brought the port into range, so the cast to 16 bits keeps its value; without
    // that check 65536 would turn into 0.
    if (!bAlreadyThere && !m_link.Listen(quint16(nPort))) {
        m_prompter.MessageBox(
            QStringLiteral("The console cannot listen on port %1: %2\nThe listening port setting stays unchanged.")
                .arg(nPort)
                .arg(m_link.GetListenResult().strError));
        return false;
    }
    // Told after listening has succeeded, and also when the console was on this port already but
    // the stored setting differed. A retry of the unchanged port stays silent.
    if (bChanged)
        m_prompter.MessageBox(QStringLiteral("Listening port value changed. Please change the device NMS settings."),
                              CPrompter::Icon::Information);
    return true;
}
