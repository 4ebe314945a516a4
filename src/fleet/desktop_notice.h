// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a device notice goes: the tray icon's message where the desktop has
// a notification area, else the freedesktop notification service on the
// session bus, else only the status bar.

#include <QString>
#include <functional>

struct NoticeOutlets {
    // Each returns false when it cannot show the notice here.
    std::function<bool(const QString& strTitle, const QString& strText)> tray;
    std::function<bool(const QString& strTitle, const QString& strText)> sessionBus;
    std::function<void(const QString& strText)> statusBar;
};

// Shows the notice at the first outlet that takes it; the status bar always
// shows it too. Returns the name of the outlet that took it ("tray", "bus"
// or "status bar").
QString ShowNotice(const NoticeOutlets& outlets, const QString& strTitle, const QString& strText);

// org.freedesktop.Notifications.Notify on the session bus, not waiting for
// the answer; false when no notification service is registered there.
bool NotifyOnSessionBus(const QString& strTitle, const QString& strText);
