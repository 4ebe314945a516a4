// SPDX-License-Identifier: GPL-3.0-or-later
// tavimoor-collector: serves the devices of a TavimoorNMS fleet to Prometheus.

#include "bus_connection.h"
#include "collector_core.h"
#include "collector_options.h"
#include "metrics_server.h"
#include "platform/core/stop_signals.h"
#include "settings/settings_keys.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <cstdio>

namespace {

// The console's listening port, or 4000 when the setting holds no port.
quint16 SettingsDevicePort()
{
    const std::uint32_t port = ReadSettingNumber(Setting::ListeningPort);
    return port >= 1 && port <= 65535 ? quint16(port) : kDefaultListeningPort;
}

QString UrlHost(const QHostAddress& address)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                                                               : address.toString();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    CollectorOptions options;
    QString error;
    if (!ParseCollectorOptions(app.arguments().mid(1), SettingsDevicePort(), options, error,
                               QHostInfo::localHostName())) {
        std::fprintf(stderr, "tavimoor-collector: %s\nTry 'tavimoor-collector --help'.\n", qPrintable(error));
        return 2;
    }
    if (options.bHelp) {
        std::fputs(qPrintable(CollectorHelpText()), stdout);
        return 0;
    }

    CStopSignals stopSignals;
    QObject::connect(&stopSignals, &CStopSignals::StopRequested, &app, &QCoreApplication::quit);

    CCollectorCore collector(options.monitor);
    if (!collector.Listen(options.wDevicePort)) {
        std::fprintf(stderr, "tavimoor-collector: cannot listen for devices on port %u: %s\n",
                     unsigned(options.wDevicePort), qPrintable(collector.GetListenResult().strError));
        return 1;
    }
    CBusConnection bus;
    if (options.mqtt.bEnabled
        && !bus.Start(options.mqtt, collector, options.monitor, QStringLiteral(NMS_VERSION), error)) {
        std::fprintf(stderr, "tavimoor-collector: cannot use the MQTT broker: %s\n", qPrintable(error));
        return 1;
    }
    CMetricsServer server(
        [&collector, &bus](FleetSample& fleet) {
            collector.Sample(fleet);
            bus.Sample(fleet.bus);
        },
        [&collector] { return collector.GetListenResult().bListening; });
    if (!server.Listen(options.metricsAddress, options.wMetricsPort, error)) {
        std::fprintf(stderr, "tavimoor-collector: cannot serve metrics on %s:%u: %s\n",
                     qPrintable(UrlHost(options.metricsAddress)), unsigned(options.wMetricsPort), qPrintable(error));
        return 1;
    }
    std::fprintf(stderr, "tavimoor-collector: devices on port %u, metrics at http://%s:%u/metrics\n",
                 unsigned(collector.GetListenResult().wPort), qPrintable(UrlHost(options.metricsAddress)),
                 unsigned(server.Port()));
    std::fflush(stderr);

    app.exec();
    bus.Stop();
    collector.CloseAll();
    std::fprintf(stderr, "tavimoor-collector: stopped\n");
    return 0;
}
