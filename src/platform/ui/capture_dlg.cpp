// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/capture_dlg.h"

#include <QLabel>
#include <QVBoxLayout>

CCaptureDlg::CCaptureDlg(int nCloseAfterMs, QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::FramelessWindowHint),
      m_strText(QStringLiteral("Capturing...")),
      m_pText(new QLabel(this)),
      m_nCloseAfterMs(nCloseAfterMs)
{
    setObjectName(QStringLiteral("captureDlg"));
    m_pText->setObjectName(QStringLiteral("IDC_CAPTURING"));
    m_pText->setAlignment(Qt::AlignCenter);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(m_pText);
    setFixedSize(112, 44); // 75 x 27 dialog units of the System font
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QDialog::accept);
}

void CCaptureDlg::showEvent(QShowEvent* pEvent)
{
    // Read at each show, so a caller can change m_strText after construction, but not while the
    // box is open.
    m_pText->setText(m_strText);
    // Both centres are subtracted to get the top left corner: an owner window centred at (399,
    // 299) puts this 112 x 44 box at (344, 278).
    if (QWidget* pOwner = parentWidget())
        move(pOwner->window()->geometry().center() - rect().center());
    // Starting a running timer restarts it, so a repeated show gets the full time.
    m_timer.start(m_nCloseAfterMs);
    QDialog::showEvent(pEvent);
}
