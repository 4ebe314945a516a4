// SPDX-License-Identifier: GPL-3.0-or-later
#include "collector_options.h"

namespace {

// Turns the command line into a CollectorOptions and touches nothing else. Arguments written as
// --name=value are first split in two, then one loop takes each option with its value and passes
// it to the parser of its kind; the MQTT options go to the functions of mqtt_options.h, with a
// final step once the loop is done. The result is gathered in a local copy, so the caller's struct
// changes only if the whole line was good. The number and address parsers likewise write their
// outputs only on success.
bool ParsePort(const QString& text, quint16& port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value > 65535)
        return false;
    port = quint16(value);
    return true;
}

// Unlike a port, where 0 asks for any free one, a count of 0 is refused. The range is checked on
// the unsigned value before the cast, so 4000000000 cannot turn into a negative int.
bool ParseSlots(const QString& text, int& nSlots)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 10);
    if (!ok || value < 1 || value > uint(kMaxSlotCount))
        return false;
    nSlots = int(value);
    return true;
}

} // namespace

bool ParseListenAddress(const QString& text, QHostAddress& address, quint16& port)
{
    // The last colon divides address and port, since an IPv6 address has colons of its own:
    // "[::1]:9400" gives "[::1]" and "9400", and the brackets then come off. "::1:9400" leaves the
    // host "::1" without brackets and is refused.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // Covers both a missing colon (-1) and an empty host (0), so ":9400" does not stand for all
    // interfaces.
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return false; // an IPv6 address needs its brackets
    QHostAddress parsed;
    // setAddress looks up no names, so "localhost:9400" fails. The port is parsed last and written
    // only if valid, which leaves both outputs untouched on failure.
    if (!parsed.setAddress(host) || !ParsePort(text.mid(colon + 1), port))
        return false;
    address = parsed;
    return true;
}

bool ParseCollectorOptions(const QStringList& args, quint16 wDefaultDevicePort, CollectorOptions& out, QString& error,
                           const QString& hostName)
{
    CollectorOptions options;
    options.wDevicePort = wDefaultDevicePort;
    QStringList split;
    for (const QString& arg : args) {
        // "--name=value" is "--name value", as Prometheus exporters take it.
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        // Divides at the first equals sign, so "--registry=a=b" gives the value "a=b". With equals
        // > 2 there is a name after the dashes; "--=x" stays whole and is reported as unknown.
        if (arg.startsWith(QLatin1String("--")) && equals > 2)
            split << arg.left(equals) << arg.mid(equals + 1);
        else
            split << arg;
    }
    for (qsizetype i = 0; i < split.size(); ++i) {
        const QString& arg = split[i];
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            // Help takes no value and does not end the loop, so a bad option after it still makes
            // the parse fail.
            options.bHelp = true;
            continue;
        }
        const bool known = arg == QLatin1String("--device-port") || arg == QLatin1String("--metrics-listen")
                           || arg == QLatin1String("--monitor") || arg == QLatin1String("--web.config.file")
                           || arg == QLatin1String("--slots") || arg == QLatin1String("--registry")
                           || IsMqttOption(arg);
        // Tested before the value is looked for, so a misspelt option at the end of the line is
        // called unknown rather than said to lack a value.
        if (!known) {
            error = QStringLiteral("unknown option '%1'").arg(arg);
            return false;
        }
        if (i + 1 >= split.size()) {
            error = QStringLiteral("%1 needs a value").arg(arg);
            return false;
        }
        // The next argument is taken whatever it looks like: "--registry --slots" names a file
        // "--slots".
        const QString value = split[++i];
        bool ok = true;
        // --monitor has no test of its own; the last branches take whatever name is left. An
        // option added to the known names without a branch here would be read as a monitor mode.
        if (IsMqttOption(arg)) {
            if (!ApplyMqttOption(arg, value, options.mqtt, error))
                return false;
        } else if (arg == QLatin1String("--device-port"))
            ok = ParsePort(value, options.wDevicePort);
        else if (arg == QLatin1String("--metrics-listen"))
            ok = ParseListenAddress(value, options.metricsAddress, options.wMetricsPort);
        else if (arg == QLatin1String("--slots"))
            ok = ParseSlots(value, options.nSlots);
        else if (arg == QLatin1String("--registry"))
            ok = !(options.strRegistryFile = value).isEmpty();
        else if (arg == QLatin1String("--web.config.file"))
            ok = !(options.strWebConfigFile = value).isEmpty();
        else if (value == QLatin1String("all"))
            options.monitor = MonitorMode::All;
        else if (value == QLatin1String("none"))
            options.monitor = MonitorMode::None;
        else
            ok = false;
        // An empty path, as from "--registry=", also ends here, because an empty string in the
        // options stands for the default.
        if (!ok) {
            error = QStringLiteral("bad value '%1' for %2").arg(value, arg);
            return false;
        }
    }
    // Has to wait for the end of the loop, as the MQTT options may come in any order. It also runs
    // when help was asked for.
    if (!FinishMqttOptions(options.mqtt, hostName, error))
        return false;
    out = options;
    return true;
}

// The defaults and ranges are typed into the text and do not follow the constants: a change to
// kDefaultMetricsPort, kSlotCount or kMaxSlotCount has to be repeated here.
QString CollectorHelpText()
{
    return QStringLiteral("Usage: tavimoor-collector [options]\n"
                          "Accepts serial device servers as the TavimoorNMS console does, without\n"
                          "windows, and serves their state to Prometheus over HTTP at /metrics\n"
                          "(and /healthz). Runs until SIGINT or SIGTERM.\n"
                          "\n"
                          "  --device-port PORT     TCP port the devices connect to (default: the\n"
                          "                         console's \"Listening Port\" setting, else 4000;\n"
                          "                         0 picks a free port)\n"
                          "  --metrics-listen ADDR:PORT\n"
                          "                         address of the HTTP server, a literal address\n"
                          "                         ([ADDR]:PORT for IPv6; default 127.0.0.1:9400)\n"
                          "  --monitor all|none     all: ask every device for its port counters after\n"
                          "                         its identity (default); none: send nothing beyond\n"
                          "                         the greeting and the polls\n"
                          "  --slots N              devices the collector keeps at once, connected or\n"
                          "                         lost (1 to 65536; default 256, as the console)\n"
                          "  --registry FILE        the device registry and event store (SQLite;\n"
                          "                         default: devices.sqlite in $STATE_DIRECTORY, else\n"
                          "                         in $XDG_STATE_HOME/tavimoor, else in\n"
                          "                         ~/.local/state/tavimoor)\n"
                          "  --web.config.file FILE TLS and basic authentication of the HTTP server,\n"
                          "                         in the web configuration format of Prometheus\n"
                          "                         exporters (tls_server_config, basic_auth_users\n"
                          "                         with bcrypt hashes)\n"
                          "  -h, --help             show this text\n")
           + MqttHelpText();
}
