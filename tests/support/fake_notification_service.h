// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A private session bus (its own dbus-daemon) with a stand-in for the
// desktop's notification service on it, recording every notice. While it
// lives, DBUS_SESSION_BUS_ADDRESS names that bus.

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>
#include <vector>

class CFakeNotificationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    CFakeNotificationService();
    ~CFakeNotificationService() override;

    // The bus runs and the service is registered on it.
    bool IsRunning() const { return m_bRunning; }
    // "summary|body" of each notice, in order.
    const QStringList& Notices() const { return m_notices; }
    // The replaces_id of each notice, and the id each was given.
    const std::vector<uint>& Replaces() const { return m_replaces; }
    const std::vector<uint>& Ids() const { return m_ids; }

public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);

private:
    QProcess m_daemon;
    QByteArray m_baSavedAddress;
    bool m_bHadAddress = false;
    bool m_bRunning = false;
    QStringList m_notices;
    std::vector<uint> m_replaces;
    std::vector<uint> m_ids;
    uint m_nLastId = 0;
};
