// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_notification_service.h"

#include <QDBusConnectionInterface>

namespace {
// Starts a private dbus-daemon, points the session bus variable at it and registers this object
// there as the notification service. Calls to Notify that arrive over the bus are recorded in
// three lists that share one index. The destructor undoes the steps in reverse: connection,
// daemon, variable. Since the connection name is fixed, only one instance should live at a time.
constexpr const char* kConnectionName = "fake-notification-service";
}

CFakeNotificationService::CFakeNotificationService()
{
    // Asked separately because qgetenv returns an empty array both for an unset variable and for
    // an empty one, and the destructor must restore the right case.
    m_bHadAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    m_baSavedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    // The address may arrive in pieces, so reading goes on until the newline. A timeout or the
    // daemon's end also leaves the loop.
    QByteArray address;
    while (!address.contains('\n') && m_daemon.waitForReadyRead(5000))
        address += m_daemon.readAllStandardOutput();
    address = address.trimmed();
    if (address.isEmpty())
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLatin1(address),
                                                        QString::fromLatin1(kConnectionName));
    m_bRunning = bus.isConnected()
                 && bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                       QDBusConnection::ExportAllSlots)
                 && bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

CFakeNotificationService::~CFakeNotificationService()
{
    // Done while the daemon still runs, so the connection is closed from this side rather than
    // lost.
    QDBusConnection::disconnectFromBus(QString::fromLatin1(kConnectionName));
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        // kill() does not wait, so this gives the process time to be gone before m_daemon is
        // destroyed.
        m_daemon.waitForFinished(3000);
    }
    if (m_bHadAddress)
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_baSavedAddress);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

uint CFakeNotificationService::Notify(const QString&, uint replacesId, const QString&, const QString& summary,
                                      const QString& body, const QStringList&, const QVariantMap&, int)
{
    m_notices << summary + QLatin1Char('|') + body;
    m_replaces.push_back(replacesId);
    // A notice that replaces another keeps its id, as the services do.
    m_ids.push_back(replacesId ? replacesId : ++m_nLastId);
    return m_ids.back();
}
