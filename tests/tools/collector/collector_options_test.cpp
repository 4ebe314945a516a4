// SPDX-License-Identifier: GPL-3.0-or-later
// The collector's command line.

#include "collector_options.h"

#include <gtest/gtest.h>

namespace {

// Checks ParseCollectorOptions by giving it argument lists and looking at the filled options, or
// at the error text when it refuses. The caller also passes a device port, and for the broker
// tests a host name, which serve as defaults when the arguments give no value. Good input is
// checked field by field. Bad input is kept in tables that pair the arguments with a text the
// error must contain, so that a user can tell which option to mend.
QStringList Args(std::initializer_list<const char*> args)
{
    QStringList list;
    for (const char* arg : args)
        list << QString::fromUtf8(arg);
    return list;
}

TEST(CollectorOptions, DefaultsTakeTheSettingsPortAndLoopback)
{
    CollectorOptions options;
    QString error;
    // No arguments at all is valid input; the device port is then the 4711 passed in, not a
    // constant of the parser.
    ASSERT_TRUE(ParseCollectorOptions({}, 4711, options, error));
    EXPECT_EQ(options.wDevicePort, 4711);
    EXPECT_EQ(options.metricsAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(options.wMetricsPort, 9400);
    EXPECT_EQ(options.monitor, MonitorMode::All);
    EXPECT_EQ(options.nSlots, 256);
    EXPECT_TRUE(options.strRegistryFile.isEmpty());
    EXPECT_FALSE(options.bHelp);
}

TEST(CollectorOptions, ValuesAreTaken)
{
    CollectorOptions options;
    QString error;
    // The IPv6 address stands in brackets to set its own colons apart from the one before the
    // port: [::1]:9500 gives the address ::1 and port 9500. The device port of 5000 wins over the
    // 4000 passed in.
    ASSERT_TRUE(ParseCollectorOptions(Args({"--device-port", "5000", "--metrics-listen", "[::1]:9500", "--monitor",
                                            "none", "--slots", "2048", "--registry", "/var/lib/x/devices.sqlite"}),
                                      4000, options, error))
        << error.toStdString();
    EXPECT_EQ(options.wDevicePort, 5000);
    EXPECT_EQ(options.metricsAddress, QHostAddress(QStringLiteral("::1")));
    EXPECT_EQ(options.wMetricsPort, 9500);
    EXPECT_EQ(options.monitor, MonitorMode::None);
    EXPECT_EQ(options.nSlots, 2048);
    EXPECT_EQ(options.strRegistryFile, QStringLiteral("/var/lib/x/devices.sqlite"));
    // Asking for help is no error: parsing succeeds, the flag is set, and the address given before
    // it is still taken.
    ASSERT_TRUE(ParseCollectorOptions(Args({"--metrics-listen", "0.0.0.0:9400", "--help"}), 4000, options, error));
    EXPECT_EQ(options.metricsAddress, QHostAddress(QHostAddress::AnyIPv4));
    EXPECT_TRUE(options.bHelp);
    EXPECT_TRUE(options.strWebConfigFile.isEmpty());
}

// Options as Prometheus exporters take them, "--name=value" too.
TEST(CollectorOptions, WebConfigFileWithOrWithoutEquals)
{
    // The path holds an equals sign itself, so only the first one may split the argument: the name
    // is --web.config.file and the value /etc/web=1.yml.
    for (const QStringList& args :
         {Args({"--web.config.file", "/etc/web=1.yml"}), Args({"--web.config.file=/etc/web=1.yml"})}) {
        // Fresh options for each spelling, so a value taken from the first cannot hide a failure
        // of the second.
        CollectorOptions options;
        QString error;
        ASSERT_TRUE(ParseCollectorOptions(args, 4000, options, error)) << error.toStdString();
        EXPECT_EQ(options.strWebConfigFile, QStringLiteral("/etc/web=1.yml"));
    }
    CollectorOptions options;
    QString error;
    // The form with an equals sign is not special to the web config file; a number and a keyword
    // are taken the same way.
    ASSERT_TRUE(ParseCollectorOptions(Args({"--device-port=5001", "--monitor=none"}), 4000, options, error));
    EXPECT_EQ(options.wDevicePort, 5001);
    EXPECT_EQ(options.monitor, MonitorMode::None);
}

TEST(CollectorOptions, BadOptionsNameTheOption)
{
    // Numbers are tried just outside their range: 65536 for a port, 0 and 65537 for the slots. The
    // listen address must be a numeric address with a numeric port, so localhost, a missing port
    // and the name http are refused, and so is ::1:9400, where no bracket shows which colon starts
    // the port. An empty value counts as a missing one, and an unknown option is refused in both
    // spellings.
    const std::pair<QStringList, const char*> cases[] = {
        {Args({"--device-port"}), "--device-port"},
        {Args({"--device-port", "65536"}), "--device-port"},
        {Args({"--device-port", "-1"}), "--device-port"},
        {Args({"--metrics-listen", "localhost:9400"}), "--metrics-listen"},
        {Args({"--metrics-listen", "127.0.0.1"}), "--metrics-listen"},
        {Args({"--metrics-listen", "::1:9400"}), "--metrics-listen"},
        {Args({"--metrics-listen", "127.0.0.1:http"}), "--metrics-listen"},
        {Args({"--monitor", "some"}), "--monitor"},
        {Args({"--slots", "0"}), "--slots"},
        {Args({"--slots", "65537"}), "--slots"},
        {Args({"--slots", "many"}), "--slots"},
        {Args({"--registry", ""}), "--registry"},
        {Args({"--verbose"}), "--verbose"},
        {Args({"--web.config.file"}), "--web.config.file"},
        {Args({"--web.config.file="}), "--web.config.file"},
        {Args({"--verbose=1"}), "--verbose"},
    };
    for (const auto& [args, option] : cases) {
        CollectorOptions options;
        QString error;
        EXPECT_FALSE(ParseCollectorOptions(args, 4000, options, error)) << args.join(' ').toStdString();
        // Only the option's name is looked for, so the wording of the message can change without
        // breaking the test.
        EXPECT_TRUE(error.contains(QLatin1String(option))) << error.toStdString();
    }
}

} // namespace

namespace {

TEST(CollectorOptions, BrokerOptionsTakeTheirValuesAndDefaults)
{
    CollectorOptions options;
    QString error;
    // A host name alone does not turn the broker on; that takes --mqtt.
    ASSERT_TRUE(ParseCollectorOptions({}, 4000, options, error, QStringLiteral("plant-host")));
    EXPECT_FALSE(options.mqtt.bEnabled);

    // With only the address given, the port is 1883, the usual one for MQTT without TLS, the id is
    // the host name and the prefix is tavimoor.
    ASSERT_TRUE(ParseCollectorOptions(Args({"--mqtt", "mqtt://broker.example.org"}), 4000, options, error,
                                      QStringLiteral("plant-host")))
        << error.toStdString();
    EXPECT_TRUE(options.mqtt.bEnabled);
    EXPECT_EQ(options.mqtt.address.strHost, QStringLiteral("broker.example.org"));
    EXPECT_EQ(options.mqtt.address.wPort, 1883);
    EXPECT_EQ(options.mqtt.strId, QStringLiteral("plant-host"));
    EXPECT_EQ(options.mqtt.strPrefix, QStringLiteral("tavimoor"));

    // The mqtts scheme turns TLS on, and the port in the address replaces the default. The id
    // given here wins over the host name.
    ASSERT_TRUE(ParseCollectorOptions(Args({"--mqtt", "mqtts://10.0.0.9:18883", "--mqtt-id", "site-a", "--mqtt-prefix",
                                            "acme", "--mqtt-password-file", "/etc/tavimoor/mqtt.login", "--mqtt-ca",
                                            "ca.crt", "--mqtt-cert", "c.crt", "--mqtt-key", "c.key"}),
                                      4000, options, error, QStringLiteral("plant-host")))
        << error.toStdString();
    EXPECT_TRUE(options.mqtt.address.bTls);
    EXPECT_EQ(options.mqtt.address.wPort, 18883);
    EXPECT_EQ(options.mqtt.strId, QStringLiteral("site-a"));
    EXPECT_EQ(options.mqtt.strPrefix, QStringLiteral("acme"));
    EXPECT_EQ(options.mqtt.strPasswordFile, QStringLiteral("/etc/tavimoor/mqtt.login"));
    EXPECT_EQ(options.mqtt.strCaFile, QStringLiteral("ca.crt"));
    EXPECT_EQ(options.mqtt.strCertFile, QStringLiteral("c.crt"));
    EXPECT_EQ(options.mqtt.strKeyFile, QStringLiteral("c.key"));
}

TEST(CollectorOptions, BadBrokerOptionsAreRefused)
{
    const std::pair<QStringList, const char*> cases[] = {
        {Args({"--mqtt", "tcp://broker"}), "mqtt://"},
        {Args({"--mqtt"}), "--mqtt"},
        {Args({"--mqtt", "mqtt://b", "--mqtt-id", "a/b"}), "--mqtt-id"},
        {Args({"--mqtt", "mqtt://b", "--mqtt-id", "#"}), "--mqtt-id"},
        {Args({"--mqtt", "mqtt://b", "--mqtt-prefix", "+"}), "--mqtt-prefix"},
        {Args({"--mqtt", "mqtt://b", "--mqtt-prefix", ""}), "--mqtt-prefix"},
        {Args({"--mqtt-id", "site-a"}), "--mqtt"},
        {Args({"--mqtt", "mqtts://b", "--mqtt-cert", "c.crt"}), "--mqtt-key"},
        {Args({"--mqtt", "mqtt://b", "--mqtt-ca", "ca.crt"}), "mqtts://"},
    };
    for (const auto& [args, text] : cases) {
        CollectorOptions options;
        QString error;
        // The host name is a valid id here, so each case can fail only for the reason in its row.
        EXPECT_FALSE(ParseCollectorOptions(args, 4000, options, error, QStringLiteral("host")))
            << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(text))) << error.toStdString();
    }
    // A host name that cannot be a topic level needs an id of its own.
    CollectorOptions options;
    QString error;
    // The slash would split the id into two levels, and MQTT sets topics that begin with a dollar
    // sign apart. The error names --mqtt-id although it was not given, because giving it is the
    // way out.
    EXPECT_FALSE(
        ParseCollectorOptions(Args({"--mqtt", "mqtt://b"}), 4000, options, error, QStringLiteral("$bad/host")));
    EXPECT_TRUE(error.contains(QStringLiteral("--mqtt-id")));
}

} // namespace
