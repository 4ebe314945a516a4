// SPDX-License-Identifier: GPL-3.0-or-later
// The built tavimoor-collector program with tavimoor-devsim fleets: its
// options, a full fleet checked by promtool, a scrape during a flood, its
// settings, and its end on SIGTERM.

#include "collector_process.h"
#include "support/event_wait.h"
#include "support/test_peer.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr int kFleetLimitMs = 90000;

quint16 FreePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

bool WaitForPage(CCollectorProcess& collector, const std::function<bool(const QByteArray&)>& ready, QByteArray& page,
                 int timeoutMs)
{
    return WaitUntil(
        [&] {
            const HttpReply reply = HttpGet(collector.MetricsPort(), "/metrics");
            page = reply.body;
            return reply.nStatus == 200 && ready(page);
        },
        timeoutMs);
}

TEST(CollectorProgram, HelpNamesEveryOptionAndBadOptionsAreRefused)
{
    QProcess help;
    help.start(CollectorProgram(), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    for (const char* option : {"--device-port", "--metrics-listen", "--monitor", "--help", "--mqtt", "--mqtt-id",
                               "--mqtt-prefix", "--mqtt-password-file", "--mqtt-ca", "--mqtt-cert", "--mqtt-key"})
        EXPECT_TRUE(text.contains(option)) << option;

    for (const QStringList& args : {QStringList{QStringLiteral("--monitor"), QStringLiteral("most")},
                                    QStringList{QStringLiteral("--metrics-listen"), QStringLiteral("nowhere")}}) {
        QProcess bad;
        bad.start(CollectorProgram(), args);
        ASSERT_TRUE(bad.waitForFinished(10000));
        EXPECT_EQ(bad.exitCode(), 2);
        EXPECT_TRUE(bad.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(bad.readAllStandardError().contains(args.front().toUtf8()));
    }
}

TEST(CollectorProgram, PortsInUseEndTheProgramWithTheReason)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(taken.serverPort());
    const std::pair<QStringList, const char*> cases[] = {
        {{QStringLiteral("--device-port"), QStringLiteral("0"), QStringLiteral("--metrics-listen"),
          QStringLiteral("127.0.0.1:") + port},
         "cannot serve metrics"},
        {{QStringLiteral("--device-port"), port, QStringLiteral("--metrics-listen"), QStringLiteral("127.0.0.1:0")},
         "cannot listen for devices"},
    };
    for (const auto& [args, message] : cases) {
        QProcess process;
        process.start(CollectorProgram(), args);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_TRUE(process.readAllStandardError().contains(message)) << message;
    }
}

// The user's settings file, and the system-wide one for a user without one
// (the systemd service's dynamic user).
TEST(CollectorProgram, DevicePortDefaultsToTheConsolesListeningPortSetting)
{
    for (const bool systemWide : {false, true}) {
        QTemporaryDir config;
        QTemporaryDir empty;
        ASSERT_TRUE(config.isValid() && empty.isValid());
        const quint16 port = FreePort();
        ASSERT_NE(port, 0);
        ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("Varnothell")));
        QFile file(config.filePath(QStringLiteral("Varnothell/TavimoorNMS.conf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Settings]\nListening Port=" + QByteArray::number(port) + "\n");
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), systemWide ? empty.path() : config.path());
        if (systemWide)
            env.insert(QStringLiteral("XDG_CONFIG_DIRS"), config.path());

        CCollectorProcess collector;
        ASSERT_TRUE(collector.Start({}, env, false)) << collector.ErrorOutput().toStdString();
        EXPECT_EQ(collector.DevicePort(), port) << (systemWide ? "system-wide" : "user");
    }
}

TEST(CollectorProgram, FullFleetOf256DevicesWith48PortsPassesPromtool)
{
    CCollectorProcess collector;
    ASSERT_TRUE(collector.Start()) << collector.ErrorOutput().toStdString();
    auto fleet = StartDevsim(collector.DevicePort(), {QStringLiteral("--count"), QStringLiteral("256"),
                                                     QStringLiteral("--ports"), QStringLiteral("48")});
    QByteArray page;
    ASSERT_TRUE(WaitForPage(
        collector,
        [](const QByteArray& p) {
            return SampleValue(p, "tavimoor_devices_connected") == 256
                && CountLinesStartingWith(p, "tavimoor_port_tx_bytes_total{") == 256 * 48;
        },
        page, kFleetLimitMs))
        << "connected: " << SampleValue(page, "tavimoor_devices_connected");
    EXPECT_EQ(CountLinesStartingWith(page, "tavimoor_device_up{") , 256);
    EXPECT_EQ(CountLinesStartingWith(page, "tavimoor_device_info{"), 256);
    EXPECT_EQ(CountLinesStartingWith(page, "tavimoor_port_demon_status{"), 256 * 48);
    const ToolRun check = PromtoolCheckMetrics(page);
    EXPECT_EQ(check.nExitCode, 0) << check.output.toStdString();

    const HttpReply packed = HttpGet(collector.MetricsPort(), "/metrics", "Accept-Encoding: gzip\r\n");
    EXPECT_EQ(packed.nStatus, 200);
    EXPECT_EQ(packed.Header("Content-Encoding"), "gzip");
    EXPECT_EQ(packed.Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_LT(packed.body.size(), page.size() / 4);
    const HttpReply health = HttpGet(collector.MetricsPort(), "/healthz");
    EXPECT_EQ(health.nStatus, 200);
    EXPECT_EQ(HttpGet(collector.MetricsPort(), "/other").nStatus, 404);
}

TEST(CollectorProgram, ScrapeIsAnsweredWhileTheFleetFloods)
{
    CCollectorProcess collector;
    ASSERT_TRUE(collector.Start()) << collector.ErrorOutput().toStdString();
    auto fleet = StartDevsim(collector.DevicePort(), {QStringLiteral("--count"), QStringLiteral("256"),
                                                     QStringLiteral("--ports"), QStringLiteral("4"),
                                                     QStringLiteral("--flood")});
    // Devices connect while the others flood, and each floods from its
    // monitor start on; the scrapes below come while all of them do.
    QByteArray page;
    ASSERT_TRUE(WaitForPage(
        collector,
        [](const QByteArray& p) {
            return SampleValue(p, "tavimoor_devices_connected") == 256
                && CountLinesStartingWith(p, "tavimoor_port_tx_bytes_total{") == 256 * 4;
        },
        page, kFleetLimitMs))
        << "connected: " << SampleValue(page, "tavimoor_devices_connected");
    for (int i = 0; i < 3; ++i) {
        const HttpReply reply = HttpGet(collector.MetricsPort(), "/metrics");
        ASSERT_EQ(reply.nStatus, 200) << "scrape " << i;
        EXPECT_EQ(SampleValue(reply.body, "tavimoor_devices_connected"), 256);
        page = reply.body;
    }
    EXPECT_EQ(PromtoolCheckMetrics(page).nExitCode, 0);
}

TEST(CollectorProgram, SigtermEndsItCleanlyAndClosesTheDevices)
{
    CCollectorProcess collector;
    ASSERT_TRUE(collector.Start()) << collector.ErrorOutput().toStdString();
    CTestPeer peer;
    ASSERT_TRUE(peer.Connect(collector.DevicePort()));
    ASSERT_TRUE(peer.WaitForBytes(8));
    peer.Send(MakeDeviceInfoFrame(1, "Press", "Plant-A", 4));
    QByteArray page;
    ASSERT_TRUE(WaitForPage(
        collector, [](const QByteArray& p) { return SampleValue(p, "tavimoor_devices_connected") == 1; }, page,
        20000));
    collector.Process().terminate();
    ASSERT_TRUE(WaitUntil([&] { return collector.Process().state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(collector.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(collector.Process().exitCode(), 0);
    EXPECT_TRUE(collector.ErrorOutput().contains("stopped"));
    EXPECT_TRUE(peer.WaitForClose());
}

} // namespace
