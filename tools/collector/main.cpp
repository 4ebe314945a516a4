// SPDX-License-Identifier: GPL-3.0-or-later
// tavimoor-collector: serves the devices of a TavimoorNMS fleet to Prometheus.

#include "bus_connection.h"
#include "collector_core.h"
#include "collector_options.h"
#include "descriptor_budget.h"
#include "metrics_server.h"
#include "platform/core/stop_signals.h"
#include "registry_keeper.h"
#include "settings/settings_keys.h"
#include "state_path.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostInfo>
#include <cstdio>
#include <memory>

namespace {

// The console's listening port, or 4000 when the setting holds no port.
quint16 SettingsDevicePort()
{
    // The range is tested before the cast, which would otherwise turn 70000 into port 4464.
    const std::uint32_t port = ReadSettingNumber(Setting::ListeningPort);
    return port >= 1 && port <= 65535 ? quint16(port) : kDefaultListeningPort;
}

QString UrlHost(const QHostAddress& address)
{
    // Brackets keep the colons of an IPv6 address apart from the one before the port, as in
    // [::1]:4000.
    return address.protocol() == QAbstractSocket::IPv6Protocol
               ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
               : address.toString();
}

} // namespace

// Sets up in the order of dependence, runs the event loop, then takes things down again. Exit
// status 2 means bad options or a bad web config, 1 means that a port or the broker could not be
// used, and 0 means help or an ordinary stop.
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

    WebConfig web;
    if (!options.strWebConfigFile.isEmpty() && !LoadWebConfig(options.strWebConfigFile, web, error)) {
        std::fprintf(stderr, "tavimoor-collector: bad web config: %s\n", qPrintable(error));
        return 2;
    }
    // Only a warning: start-up goes on. TLS, a configured user or a loopback address is each
    // enough to silence it.
    if (!web.bTls && web.users.empty() && !options.metricsAddress.isLoopback()) {
        std::fprintf(stderr,
                     "tavimoor-collector: warning: metrics on %s are served to anyone who can reach them, "
                     "without TLS or login; give them in --web.config.file\n",
                     qPrintable(UrlHost(options.metricsAddress)));
    }
    // Devices keep their descriptors: HTTP gets what the slots leave over.
    const DescriptorBudget budget = SplitDescriptors(RaiseDescriptorLimit(), options.nSlots);
    if (budget.bTight) {
        std::fprintf(stderr,
                     "tavimoor-collector: warning: only %llu file descriptors for %d device slots; "
                     "raise the limit (LimitNOFILE=)\n",
                     static_cast<unsigned long long>(budget.nSoftLimit), options.nSlots);
    }
    HttpLimits limits;
    // Only the total follows the descriptor budget; the per-address limit and both deadlines keep
    // the defaults of HttpLimits.
    limits.nTotal = budget.nHttpConnections;

    // A stop request ends app.exec() rather than the process, so the saving and closing below it
    // still run.
    CStopSignals stopSignals;
    QObject::connect(&stopSignals, &CStopSignals::StopRequested, &app, &QCoreApplication::quit);

    CCollectorCore collector(options.monitor, {}, options.nSlots);
    // Without its store the collector still serves; it only forgets its
    // devices when it stops.
    const auto log = [](const QString& line) {
        std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fflush(stderr);
    };
    CDeviceStore store;
    std::unique_ptr<CRegistryKeeper> keeper;
    const QString registry = options.strRegistryFile.isEmpty() ? DefaultRegistryPath() : options.strRegistryFile;
    // When the store does not open, keeper stays null, which the shutdown code tests before
    // saving.
    if (store.Open(registry, error)) {
        keeper = std::make_unique<CRegistryKeeper>(collector, store, log);
        // Restoring comes before Listen, so the stored devices are dealt with before new
        // connections can come in.
        keeper->Restore(ReadSettingNumber(Setting::AutoDelete) != 0, QDateTime::currentMSecsSinceEpoch());
    } else {
        log(QStringLiteral("tavimoor-collector: %1; devices are kept in memory only, and lost ones are forgotten "
                           "when the collector stops")
                .arg(error));
    }
    if (!collector.Listen(options.wDevicePort)) {
        std::fprintf(stderr, "tavimoor-collector: cannot listen for devices on port %u: %s\n",
                     unsigned(options.wDevicePort), qPrintable(collector.GetListenResult().strError));
        return 1;
    }
    CBusConnection bus;
    // With MQTT off, Start is not called, yet the bus object exists, because the metrics callback
    // below samples it either way.
    if (options.mqtt.bEnabled && !bus.Start(options.mqtt, collector, options.monitor, error)) {
        std::fprintf(stderr, "tavimoor-collector: cannot use the MQTT broker: %s\n", qPrintable(error));
        return 1;
    }
    // The callbacks hold references to collector and bus. Both are declared before the server and
    // so are destroyed after it.
    CMetricsServer server(
        [&collector, &bus](FleetSample& fleet) {
            collector.Sample(fleet);
            bus.Sample(fleet.bus);
        },
        [&collector] { return collector.GetListenResult().bListening; });
    if (!server.Listen(options.metricsAddress, options.wMetricsPort, limits, web, error)) {
        std::fprintf(stderr, "tavimoor-collector: cannot serve metrics on %s:%u: %s\n",
                     qPrintable(UrlHost(options.metricsAddress)), unsigned(options.wMetricsPort), qPrintable(error));
        return 1;
    }
    // Both ports are read back from the listeners instead of the options, so the line shows the
    // ports in use.
    std::fprintf(stderr, "tavimoor-collector: devices on port %u, metrics at %s://%s:%u/metrics\n",
                 unsigned(collector.GetListenResult().wPort), web.bTls ? "https" : "http",
                 qPrintable(UrlHost(options.metricsAddress)), unsigned(server.Port()));
    std::fflush(stderr);

    app.exec();
    // Connected devices are saved while their connections still exist, so this must come before
    // CloseAll. The keeper was built on the store and is therefore destroyed before the store
    // closes.
    if (keeper)
        keeper->SaveConnectedDevices();
    bus.Stop();
    collector.CloseAll();
    keeper.reset();
    store.Close();
    std::fprintf(stderr, "tavimoor-collector: stopped\n");
    return 0;
}
