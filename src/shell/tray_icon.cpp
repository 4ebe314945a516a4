// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/tray_icon.h"

CTrayIcon::CTrayIcon() = default;

CTrayIcon::~CTrayIcon()
{
    Delete();
}

bool CTrayIcon::Add(const QString& strTip, const QIcon& icon)
{
    // The tip is cut and kept before anything can fail, so Tip() answers even where no icon could
    // be shown. A text of 70 characters keeps its first 63.
    m_strTip = strTip.left(kMaxTipLength);
    if (m_pIcon)
        return true;
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    m_pIcon = std::make_unique<QSystemTrayIcon>(icon);
    m_pIcon->setToolTip(m_strTip);
    // Connected before the icon shows, so that no click on it is missed.
    connect(m_pIcon.get(), &QSystemTrayIcon::activated, this, &CTrayIcon::Notify);
    m_pIcon->show();
    return true;
}

bool CTrayIcon::SetIcon(const QIcon& icon)
{
    if (!m_pIcon)
        return false;
    m_pIcon->setIcon(icon);
    return true;
}

bool CTrayIcon::SetTip(const QString& strTip)
{
    m_strTip = strTip.left(kMaxTipLength);
    if (!m_pIcon)
        return false;
    m_pIcon->setToolTip(m_strTip);
    return true;
}

void CTrayIcon::Delete()
{
    if (m_pIcon)
        m_pIcon->hide();
    // With the pointer empty, IsAdded turns false and Add can create the icon again. A second
    // Delete does nothing.
    m_pIcon.reset();
}

bool CTrayIcon::ShowMessage(const QString& strTitle, const QString& strText)
{
    if (!m_pIcon || !QSystemTrayIcon::supportsMessages())
        return false;
    m_pIcon->showMessage(strTitle, strText, QSystemTrayIcon::Information);
    return true;
}
