// SPDX-License-Identifier: GPL-3.0-or-later
#include "fleet/desktop_notice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QVariantMap>

namespace {
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr int kExpireDefault = -1;
constexpr const char* kConnectionName = "tavimoor-notices";
// The session bus as the desktop announces it, else the user's bus of the
// service manager; never a bus started for the purpose.
QString SessionBusAddress()
{
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty())
        return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString socket = runtime + QStringLiteral("/bus");
    if (!runtime.isEmpty() && QFileInfo(socket).exists())
        return QStringLiteral("unix:path=") + socket;
    return {};
}

} // namespace

QString ShowNotice(const NoticeOutlets& outlets, const DeviceNotice& notice)
{
    QString taken = QStringLiteral("status bar");
    if (outlets.tray && outlets.tray(notice.strTitle, TrayNoticeText(notice.strText)))
        taken = QStringLiteral("tray");
    else if (outlets.sessionBus && outlets.sessionBus(notice))
        taken = QStringLiteral("bus");
    if (outlets.statusBar)
        outlets.statusBar(notice.strText);
    return taken;
}

QString TrayNoticeText(const QString& strText)
{
    QString text = strText;
    text.replace(QLatin1Char('<'), QChar(0x2039)).replace(QLatin1Char('>'), QChar(0x203A));
    return text.replace(QLatin1Char('&'), QChar(0xFF06));
}

bool CSessionBusNotices::Notify(const DeviceNotice& notice)
{
    // A connection of its own, made when the first notice is due: a bus
    // that was not there at start-up is still found later.
    // The address is taken from the environment as it is now; the system
    // library keeps the first session address it saw for the whole run.
    const QString name = QString::fromLatin1(kConnectionName);
    const QString address = SessionBusAddress();
    if (address.isEmpty())
        return false;
    // A bus that moved (a new login session) is a new connection; the ids
    // of the old service mean nothing there.
    if (address != m_strAddress) {
        QDBusConnection::disconnectFromBus(name);
        m_strAddress = address;
        m_nLastId = 0;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    const QString service = QString::fromLatin1(kService);
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service)) {
        // Tried afresh next time: the bus or the service may come later.
        QDBusConnection::disconnectFromBus(name);
        m_strAddress.clear();
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kPath), service,
                                                       QStringLiteral("Notify"));
    // The summary is plain text for every service; the body may be markup.
    call << QStringLiteral("TavimoorNMS") << (notice.bReplacesPrevious ? m_nLastId : quint32(0)) << QString()
         << notice.strTitle << notice.strText.toHtmlEscaped() << QStringList() << QVariantMap()
         << qint32(kExpireDefault);
    // The console does not wait for the answer; the id it carries is kept
    // for a notice that replaces this one.
    auto* pWatcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(pWatcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* pDone) {
        const QDBusPendingReply<quint32> reply = *pDone;
        if (reply.isValid())
            m_nLastId = reply.value();
        pDone->deleteLater();
    });
    return true;
}
