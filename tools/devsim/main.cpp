// SPDX-License-Identifier: GPL-3.0-or-later
// tavimoor-devsim: connects simulated device servers to a console.

#include "sim_fleet.h"
#include "sim_options.h"
#include "platform/core/stop_signals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <cstdio>

// Turns the command line into options, the options into device configurations and those into a
// fleet, which the Qt event loop then drives until a stop signal or the optional duration ends it.
// Bad options or a bad fleet file return 2 before any device is created.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SimOptions options;
    QString error;
    if (!ParseSimOptions(app.arguments().mid(1), options, error)) {
        std::fprintf(stderr, "tavimoor-devsim: %s\nTry 'tavimoor-devsim --help'.\n", qPrintable(error));
        return 2;
    }
    if (options.bHelp) {
        std::fputs(qPrintable(SimHelpText()), stdout);
        return 0;
    }
    std::vector<SimDeviceConfig> configs;
    const auto now = std::uint32_t(QDateTime::currentSecsSinceEpoch());
    if (!BuildFleetConfigs(options, now, configs, error)) {
        std::fprintf(stderr, "tavimoor-devsim: %s\n", qPrintable(error));
        return 2;
    }

    CStopSignals stopSignals;
    QObject::connect(&stopSignals, &CStopSignals::StopRequested, &app, &QCoreApplication::quit);
    // A negative duration sets no limit; 0 quits as soon as the event loop runs.
    if (options.nDurationMs >= 0)
        QTimer::singleShot(options.nDurationMs, &app, &QCoreApplication::quit);

    CSimFleet fleet(std::move(configs), options);
    fleet.Start();
    app.exec();
    // Stopping leaves the counters alone, so the summaries still show the totals.
    fleet.Stop();
    for (const QString& line : fleet.SummaryLines())
        std::printf("%s\n", qPrintable(line));
    return 0;
}
