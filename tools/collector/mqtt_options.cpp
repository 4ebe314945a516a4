// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqtt_options.h"

#include "fleetbus/topic_scheme.h"

namespace {

// Turns the --mqtt command line options into an MqttOptions in three steps: IsMqttOption
// recognises a name from this table, ApplyMqttOption checks and stores one value, and
// FinishMqttOptions fills the defaults and tests the combination. The last two return false with
// the reason in error. Options may come in any order, so checks that involve two of them wait for
// the final step. A new option needs an entry here, a branch in ApplyMqttOption and a place in the
// help text.
const char* const kOptions[] = {"--mqtt",    "--mqtt-id",   "--mqtt-prefix", "--mqtt-password-file",
                                "--mqtt-ca", "--mqtt-cert", "--mqtt-key"};

} // namespace

// Compares the whole argument, case included, so "--mqtt=URL" is not recognised.
bool IsMqttOption(const QString& arg)
{
    for (const char* option : kOptions) {
        if (arg == QLatin1String(option))
            return true;
    }
    return false;
}

// Expects an arg that IsMqttOption accepted, since the last else stores the value of any other
// name as the key file. A repeated file, id or prefix option replaces the earlier value.
bool ApplyMqttOption(const QString& arg, const QString& value, MqttOptions& options, QString& error)
{
    if (arg == QLatin1String("--mqtt")) {
        // Set before the URL is parsed, so it stays true when parsing fails; the caller has to go
        // by the return value.
        options.bEnabled = true;
        return ParseBrokerUrl(value, options.address, error);
    }
    // FinishMqttOptions reads an empty field as "not given", so an empty value is refused here
    // instead of silently turning into a default.
    if (value.isEmpty()) {
        error = QStringLiteral("%1 needs a value").arg(arg);
        return false;
    }
    if ((arg == QLatin1String("--mqtt-id") || arg == QLatin1String("--mqtt-prefix")) && !IsValidTopicLevel(value)) {
        error = QStringLiteral("bad value '%1' for %2: one topic level without "
                               "'/', '+', '#' or a leading '$'")
                    .arg(value, arg);
        return false;
    }
    if (arg == QLatin1String("--mqtt-id"))
        options.strId = value;
    else if (arg == QLatin1String("--mqtt-prefix"))
        options.strPrefix = value;
    else if (arg == QLatin1String("--mqtt-password-file"))
        options.strPasswordFile = value;
    else if (arg == QLatin1String("--mqtt-ca"))
        options.strCaFile = value;
    else if (arg == QLatin1String("--mqtt-cert"))
        options.strCertFile = value;
    else
        options.strKeyFile = value;
    return true;
}

bool FinishMqttOptions(MqttOptions& options, const QString& hostName, QString& error)
{
    // Taken before the defaults are filled in, so it reflects only what was set earlier.
    const bool anyOther = !options.strId.isEmpty() || !options.strPrefix.isEmpty() || !options.strPasswordFile.isEmpty()
                          || !options.strCaFile.isEmpty() || !options.strCertFile.isEmpty()
                          || !options.strKeyFile.isEmpty();
    if (!options.bEnabled) {
        if (anyOther) {
            error = QStringLiteral("the --mqtt-... options need --mqtt URL");
            return false;
        }
        return true;
    }
    if (options.strPrefix.isEmpty())
        options.strPrefix = QString::fromLatin1(kDefaultTopicPrefix);
    if (options.strId.isEmpty()) {
        // An id given by option was checked when it was applied; the host name has not been
        // checked yet.
        if (!IsValidTopicLevel(hostName)) {
            error = QStringLiteral("the host name '%1' cannot be a topic level; give --mqtt-id").arg(hostName);
            return false;
        }
        options.strId = hostName;
    }
    // True when exactly one of the two is missing.
    if (options.strCertFile.isEmpty() != options.strKeyFile.isEmpty()) {
        error = QStringLiteral("--mqtt-cert and --mqtt-key go together");
        return false;
    }
    // The key file needs no test of its own: after the pair check above it is set only if the
    // certificate is.
    if (!options.address.bTls && (!options.strCaFile.isEmpty() || !options.strCertFile.isEmpty())) {
        error = QStringLiteral("--mqtt-ca, --mqtt-cert and --mqtt-key need an mqtts:// broker");
        return false;
    }
    return true;
}

QString MqttHelpText()
{
    return QStringLiteral("  --mqtt URL             also publish the fleet to an MQTT 5 broker:\n"
                          "                         mqtt://HOST[:PORT] (default port 1883) or\n"
                          "                         mqtts://HOST[:PORT] (TLS, default port 8883)\n"
                          "  --mqtt-id ID           this collector's topic level (default: the "
                          "host\n"
                          "                         name)\n"
                          "  --mqtt-prefix PREFIX   the first topic level (default: tavimoor)\n"
                          "  --mqtt-password-file FILE\n"
                          "                         the broker login: one line user:password; the "
                          "file\n"
                          "                         must be readable by its owner only\n"
                          "  --mqtt-ca FILE         CA certificates for mqtts (default: the "
                          "system's)\n"
                          "  --mqtt-cert FILE, --mqtt-key FILE\n"
                          "                         a client certificate and its key for mqtts\n");
}
