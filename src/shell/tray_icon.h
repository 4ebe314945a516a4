// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The notification-area icon of the main frame. Add fails, without harm,
// where the desktop has no notification area.

#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <memory>

class CTrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxTipLength = 63;

    CTrayIcon();
    ~CTrayIcon() override;

    // Shows the icon with the tip; false when there is no notification area.
    bool Add(const QString& strTip, const QIcon& icon);
    bool SetIcon(const QIcon& icon);
    bool SetTip(const QString& strTip);
    void Delete();
    // A balloon message at the icon; false where there is no icon or the
    // notification area shows no messages.
    bool ShowMessage(const QString& strTitle, const QString& strText);
    bool IsAdded() const { return m_pIcon != nullptr; }
    QString Tip() const { return m_strTip; }

Q_SIGNALS:
    // The tray's mouse notification (the owner's callback message).
    void Notify(QSystemTrayIcon::ActivationReason reason);

private:
    std::unique_ptr<QSystemTrayIcon> m_pIcon;
    QString m_strTip;
};
