// SPDX-License-Identifier: GPL-3.0-or-later
#include "accept_from_field.h"

#include "devlink/peer_filter.h"
#include "platform/core/prompter.h"
#include "settings/access_setting.h"

#include <QLabel>
#include <QLineEdit>

// Builds the labelled edit for the hosts that devices may connect from and moves its text between
// the settings and the dialog. Load fills the edit; Validate has to pass before Store, which
// writes the text as typed without checking it again.
CAcceptFromField::CAcceptFromField(QWidget* pParent) : m_pRow(new QHBoxLayout), m_pEdit(new QLineEdit(pParent))
{
    auto* pLabel = new QLabel(QStringLiteral("Accept devices from : "), pParent);
    pLabel->setObjectName(QStringLiteral("staticAcceptFrom"));
    pLabel->setBuddy(m_pEdit);
    m_pEdit->setObjectName(QStringLiteral("editAcceptFrom"));
    m_pEdit->setPlaceholderText(QStringLiteral("any address"));
    m_pEdit->setToolTip(QStringLiteral("Addresses and networks, for example 192.168.1.0/24, 10.0.0.7, fd00::/8"));
    // The label and the edit belong to pParent, while the row has no parent until the caller adds
    // it to a layout.
    m_pRow->addWidget(pLabel);
    m_pRow->addWidget(m_pEdit, 1);
}

void CAcceptFromField::Load()
{
    m_pEdit->setText(ReadAcceptDevicesFrom());
}

bool CAcceptFromField::Validate(CPrompter& prompter)
{
    QString strBad;
    if (CPeerFilter::Parse(m_pEdit->text(), &strBad))
        return true;
    prompter.MessageBox(
        QStringLiteral("\"%1\" is not an address or a network (for example 192.168.1.0/24 or fd00::/8).").arg(strBad));
    // With the whole text selected, the user can type a replacement at once.
    m_pEdit->setFocus();
    m_pEdit->selectAll();
    return false;
}

void CAcceptFromField::Store()
{
    WriteAcceptDevicesFrom(m_pEdit->text());
}
