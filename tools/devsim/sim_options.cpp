// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_options.h"

#include <cmath>
#include <functional>

namespace {

// Turns an argument list into a SimOptions value and holds the matching help text. ParseSimOptions
// walks the list once and looks each name up in two local tables, one for switches and one for
// options with a value. The small parsers above it check a text and write their result only if it
// passes. Everything is gathered in a local copy first, so the caller's options change only when
// the whole list is good.
bool ParseInt(const QString& text, int lo, int hi, int& out)
{
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    // The range is checked on the 64-bit value before narrowing; 4294967297 cut to a 32-bit int
    // first would pass as 1.
    if (!ok || v < lo || v > hi)
        return false;
    out = int(v);
    return true;
}

// Seconds with a fraction, as milliseconds; at most a week.
bool ParseSeconds(const QString& text, int& outMs)
{
    bool ok = false;
    const double s = text.toDouble(&ok);
    // The finite test is needed because NaN makes both comparisons false and would slip through.
    // The upper bound gives 604800000 ms, which still fits an int.
    if (!ok || !std::isfinite(s) || s < 0 || s > 7 * 24 * 3600.0)
        return false;
    // Rounds to the nearest millisecond: 1.5 gives 1500 and 0.0004 gives 0. Zero is a real
    // setting, distinct from the -1 that means never.
    outMs = int(std::lround(s * 1000));
    return true;
}

// Only a literal IPv4 or IPv6 address of one host: no name lookup, no
// wildcard, broadcast or multicast address.
bool ParseHost(const QString& text, QHostAddress& out)
{
    QHostAddress address;
    if (!address.setAddress(text))
        return false;
    if (address.isNull() || address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6
        || address.isBroadcast() || address.isMulticast())
        return false;
    out = address;
    return true;
}

} // namespace

// A repeated option overwrites the earlier one, so the last wins. The help switch doesn't end
// parsing: a bad option after it still fails the call.
bool ParseSimOptions(const QStringList& args, SimOptions& out, QString& error)
{
    SimOptions o;
    using Handler = std::function<bool(const QString&)>;
    struct Valued {
        const char* name;
        Handler parse;
    };
    // ParseInt writes to an int, so these two stand in for the narrower port and the unsigned seed
    // until the end. The seed's starting value repeats the default in SimOptions and overrides it,
    // so change both together.
    int port = o.wPort;
    int seed = 1;
    // The handlers capture the locals by reference, so the table must not outlive this call.
    const Valued valued[] = {
        {"--host", [&](const QString& v) { return ParseHost(v, o.host); }},
        {"--port", [&](const QString& v) { return ParseInt(v, 1, 65535, port); }},
        {"--count", [&](const QString& v) { return ParseInt(v, 1, kMaxSimDevices, o.nCount); }},
        {"--seed", [&](const QString& v) { return ParseInt(v, 0, 0x7FFFFFFF, seed); }},
        {"--groups", [&](const QString& v) { return ParseInt(v, 1, 64, o.nGroups); }},
        {"--ports", [&](const QString& v) { return ParseInt(v, 1, 48, o.nPorts); }},
        {"--config",
         [&](const QString& v) {
             o.strConfigFile = v;
             // An empty name, as in "--config=", is refused; whether the file exists isn't checked
             // here.
             return !v.isEmpty();
         }},
        {"--status-interval", [&](const QString& v) { return ParseInt(v, 1, 3600000, o.nStatusIntervalMs); }},
        {"--duration", [&](const QString& v) { return ParseSeconds(v, o.nDurationMs); }},
        {"--silent-after", [&](const QString& v) { return ParseSeconds(v, o.faults.nSilentAfterMs); }},
        {"--close-after", [&](const QString& v) { return ParseSeconds(v, o.faults.nCloseAfterMs); }},
        {"--return-after", [&](const QString& v) { return ParseSeconds(v, o.faults.nReturnAfterMs); }},
        {"--garbage",
         [&](const QString& v) {
             bool ok = false;
             o.faults.dGarbageRate = v.toDouble(&ok);
             // NaN fails both comparisons and is refused too. The rate is already stored by then,
             // but a failed parse discards the local copy.
             return ok && o.faults.dGarbageRate >= 0 && o.faults.dGarbageRate <= 1;
         }},
    };
    struct Flag {
        const char* name;
        bool* target;
    };
    const Flag flags[] = {
        {"--split", &o.faults.bSplit},
        {"--oversize", &o.faults.bOversize},
        {"--duplicate-mac", &o.faults.bDuplicateMac},
        {"--flood", &o.faults.bFlood},
        {"--help", &o.bHelp},
    };

    for (int i = 0; i < args.size(); ++i) {
        QString name = args[i];
        QString value;
        bool hasInlineValue = false;
        const int eq = name.indexOf(QLatin1Char('='));
        // Only the first equals sign splits, so "--config=a=b" gives the value "a=b". A
        // single-dash argument is never split, which makes "-h=1" an unknown option.
        if (name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasInlineValue = true;
        }
        if (name == QLatin1String("-h"))
            name = QStringLiteral("--help");
        bool known = false;
        for (const Flag& flag : flags) {
            if (name == QLatin1String(flag.name)) {
                if (hasInlineValue) {
                    error = QStringLiteral("%1 takes no value").arg(name);
                    return false;
                }
                *flag.target = true;
                known = true;
            }
        }
        for (const Valued& option : valued) {
            if (name != QLatin1String(option.name))
                continue;
            known = true;
            if (!hasInlineValue) {
                if (i + 1 >= args.size()) {
                    error = QStringLiteral("%1 needs a value").arg(name);
                    return false;
                }
                // The next argument is taken whatever it looks like, and advancing the index keeps
                // it from being read as an option: "--config --split" names a file "--split".
                value = args[++i];
            }
            if (!option.parse(value)) {
                // The two-argument form substitutes in one pass, so a "%1" inside the user's value
                // stays as typed.
                error = QStringLiteral("bad value for %1: %2").arg(name, value);
                return false;
            }
        }
        if (!known) {
            // Quotes the original argument, because the name may have lost its "=value" part.
            error = QStringLiteral("unknown option: %1").arg(args[i]);
            return false;
        }
    }
    // Both casts keep the value, since the port is within 1..65535 and the seed is never negative.
    o.wPort = quint16(port);
    o.dwSeed = std::uint32_t(seed);
    out = o;
    return true;
}

QString SimHelpText()
{
    // Ranges and defaults are written out by hand here, so a change to the option tables or to
    // SimOptions needs the same change in this text.
    return QStringLiteral("Usage: tavimoor-devsim [options]\n"
                          "Connects simulated serial device servers to a TavimoorNMS console and\n"
                          "plays the device side of the protocol until the duration ends or on\n"
                          "SIGINT/SIGTERM, then prints one summary line per device.\n"
                          "\n"
                          "Console address (only this address is ever contacted):\n"
                          "  --host ADDR            console IP address, literal only (default 127.0.0.1)\n"
                          "  --port N               console listening port (default 4000)\n"
                          "\n"
                          "Fleet:\n"
                          "  --count N              number of devices to generate (1..1024, default 1)\n"
                          "  --seed N               seed for names, MACs, ports and traffic (default 1)\n"
                          "  --groups N             number of groups: Plant-A, Plant-B, Office, ... (default 3)\n"
                          "  --ports N              ports per generated device, 1..48 (default: 1, 4, 16\n"
                          "                         or 32, chosen from the seed)\n"
                          "  --config FILE          read the devices from FILE instead of generating them\n"
                          "                         (format in tools/devsim/README.md)\n"
                          "\n"
                          "Behaviour:\n"
                          "  --status-interval MS   port status period while monitored (default 1000)\n"
                          "  --duration S           stop after S seconds (default: run until a signal)\n"
                          "\n"
                          "Faults (times in seconds, fractions allowed):\n"
                          "  --silent-after T       stop sending T after connecting, keep the connection\n"
                          "  --close-after T        close the connection T after connecting\n"
                          "  --return-after T2      connect again T2 after a close, with the same MAC\n"
                          "  --split                write every frame in small random pieces\n"
                          "  --garbage RATE         chance 0..1 per frame of garbage bytes before it\n"
                          "  --oversize             send one frame longer than the console's 2560-byte\n"
                          "                         carry, in two writes, after the device info\n"
                          "  --duplicate-mac        the second device reports the first one's MAC\n"
                          "  --flood                while monitored, send port status as fast as the\n"
                          "                         socket takes it (load tests)\n"
                          "\n"
                          "  -h, --help             show this text\n");
}
