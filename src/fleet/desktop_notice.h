// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a device notice goes: the tray icon's message where the desktop has
// a notification area, else the freedesktop notification service on the
// session bus, else only the status bar. Device texts in a notice come from
// an unauthenticated port: each outlet gets them in a form its program
// cannot take for markup.

#include "fleet/device_notifier.h"

#include <QObject>
#include <QString>
#include <functional>

struct NoticeOutlets {
    // Each returns false when it cannot show the notice here.
    std::function<bool(const QString& strTitle, const QString& strText)> tray;
    std::function<bool(const DeviceNotice& notice)> sessionBus;
    std::function<void(const QString& strText)> statusBar;
};

// Shows the notice at the first outlet that takes it; the status bar always
// shows it too. Returns the name of the outlet that took it ("tray", "bus"
// or "status bar").
QString ShowNotice(const NoticeOutlets& outlets, const DeviceNotice& notice);

// The text for a tray message, which one desktop shows as plain text and
// another passes on as markup: "<", ">" and "&" become look-alikes that
// read the same either way.
QString TrayNoticeText(const QString& strText);

// org.freedesktop.Notifications.Notify on the session bus, without waiting
// for the answer. The body is escaped for the service's markup; a notice
// that replaces the previous one names its id (replaces_id) once the
// service has told it.
class CSessionBusNotices final : public QObject {
    Q_OBJECT
public:
    // False when no notification service is registered on the bus.
    bool Notify(const DeviceNotice& notice);
    quint32 LastId() const { return m_nLastId; }

private:
    quint32 m_nLastId = 0;
    QString m_strAddress;
};
