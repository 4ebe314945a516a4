// SPDX-License-Identifier: GPL-3.0-or-later
// The built tavimoor-collector program with tavimoor-devsim fleets: its
// options, a full fleet checked by promtool, a scrape during a flood, its
// settings, and its end on SIGTERM.

#include "collector_process.h"
#include "support/event_wait.h"
#include "support/test_peer.h"
#include "support/free_port.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// Runs the built collector as a separate process and judges it from outside: by its exit code, its
// standard error, the pages it serves and what a device connection sees. Tests that need it
// running call CCollectorProcess::Start first, because the ports are known only after that, then
// attach a simulated fleet or a CTestPeer to the device port and poll the page with WaitForPage
// until the state they need shows. Tests where the program must end by itself use a plain QProcess
// and read the reason from its standard error.
constexpr int kFleetLimitMs = 90000;

// Each try makes a new request and overwrites page, whatever the status, so after a timeout page
// holds the last body received for the failure message. The condition is asked only for a 200
// answer; any other status counts as not ready yet.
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
    for (const char* option :
         {"--device-port", "--metrics-listen", "--monitor", "--web.config.file", "--help", "--mqtt", "--mqtt-id",
          "--mqtt-prefix", "--mqtt-password-file", "--mqtt-ca", "--mqtt-cert", "--mqtt-key"})
        EXPECT_TRUE(text.contains(option)) << option;

    // In each list the option comes first and its bad value second, so args.front() is the name
    // the error text must contain. Bad usage ends with 2, while a port that cannot be opened,
    // tested below, ends with 1.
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
    // Holds its port for the whole test, so that both cases below meet an address in use.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(taken.serverPort());
    // The port that is not under test is 0 and so picked by the system. Only the taken one can
    // fail, and the message then shows which of the two listeners gave up.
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
    // The first round finds the file through XDG_CONFIG_HOME. The second points that variable at
    // an empty folder, so that the file can be found only through XDG_CONFIG_DIRS and the settings
    // of whoever runs the test stay out of it.
    for (const bool systemWide : {false, true}) {
        QTemporaryDir config;
        QTemporaryDir empty;
        ASSERT_TRUE(config.isValid() && empty.isValid());
        const quint16 port = FreeListenPort();
        ASSERT_NE(port, 0);
        ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("Varnothell")));
        QFile file(config.filePath(QStringLiteral("Varnothell/TavimoorNMS.conf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Settings]\nListening Port=" + QByteArray::number(port) + "\n");
        // Closing writes the buffered text to disk before the collector is started and reads it.
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), systemWide ? empty.path() : config.path());
        if (systemWide)
            env.insert(QStringLiteral("XDG_CONFIG_DIRS"), config.path());

        CCollectorProcess collector;
        // The false matters: with the default, Start would name a free device port in the
        // arguments, and the settings file would not decide the port.
        ASSERT_TRUE(collector.Start({}, env, false)) << collector.ErrorOutput().toStdString();
        EXPECT_EQ(collector.DevicePort(), port) << (systemWide ? "system-wide" : "user");
    }
}

TEST(CollectorProgram, FullFleetOf256DevicesWith48PortsPassesPromtool)
{
    CCollectorProcess collector;
    ASSERT_TRUE(collector.Start()) << collector.ErrorOutput().toStdString();
    // Declared after the collector, so it is destroyed first and the fleet goes away before the
    // collector it is connected to.
    auto fleet = StartDevsim(collector.DevicePort(), {QStringLiteral("--count"), QStringLiteral("256"),
                                                      QStringLiteral("--ports"), QStringLiteral("48")});
    QByteArray page;
    // Both conditions are needed, as a connected device need not have its ports on the page yet.
    // With 256 devices of 48 ports the page must hold 12288 lines of this one series.
    ASSERT_TRUE(WaitForPage(
        collector,
        [](const QByteArray& p) {
            return SampleValue(p, "tavimoor_devices_connected") == 256
                   && CountLinesStartingWith(p, "tavimoor_port_tx_bytes_total{") == 256 * 48;
        },
        page, kFleetLimitMs))
        << "connected: " << SampleValue(page, "tavimoor_devices_connected");
    EXPECT_EQ(CountLinesStartingWith(page, "tavimoor_device_up{"), 256);
    EXPECT_EQ(CountLinesStartingWith(page, "tavimoor_device_info{"), 256);
    EXPECT_EQ(CountLinesStartingWith(page, "tavimoor_port_demon_status{"), 256 * 48);
    const ToolRun check = PromtoolCheckMetrics(page);
    EXPECT_EQ(check.nExitCode, 0) << check.output.toStdString();

    // This page comes from a later request than the plain one, so the two are compared by size and
    // not by content. The body is measured as sent, still packed, and must be under a quarter of
    // the plain page.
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
    auto fleet = StartDevsim(collector.DevicePort(),
                             {QStringLiteral("--count"), QStringLiteral("256"), QStringLiteral("--ports"),
                              QStringLiteral("4"), QStringLiteral("--flood")});
    // Devices connect while the others flood, and each floods from its
    // monitor start on; the scrapes below come while all of them do.
    QByteArray page;
    // The same wait as for the full fleet, here with 256 * 4 = 1024 port lines.
    ASSERT_TRUE(WaitForPage(
        collector,
        [](const QByteArray& p) {
            return SampleValue(p, "tavimoor_devices_connected") == 256
                   && CountLinesStartingWith(p, "tavimoor_port_tx_bytes_total{") == 256 * 4;
        },
        page, kFleetLimitMs))
        << "connected: " << SampleValue(page, "tavimoor_devices_connected");
    // Several scrapes in a row, each with all 256 devices still connected, show that the flood
    // neither holds up the answers nor costs a device its connection. The status is asserted first
    // because a failed request has no page to read a value from.
    for (int i = 0; i < 3; ++i) {
        const HttpReply reply = HttpGet(collector.MetricsPort(), "/metrics");
        ASSERT_EQ(reply.nStatus, 200) << "scrape " << i;
        EXPECT_EQ(SampleValue(reply.body, "tavimoor_devices_connected"), 256);
        page = reply.body;
    }
    EXPECT_EQ(PromtoolCheckMetrics(page).nExitCode, 0);
}

// Under systemd's default of 1024 descriptors, 813 idle HTTP connections
// once starved the devices and the scrapes. Now the devices keep their
// descriptors and a scrape takes the place of an idle connection.
TEST(CollectorProgram, IdleHttpConnectionsStarveNeitherDevicesNorScrapes)
{
    // This process holds the client ends of the 813 connections, so it needs descriptors too.
    // Raising the soft limit as far as the hard one needs no privilege; the minimum of 1100 leaves
    // 287 for everything else the test opens.
    rlimit own{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
    own.rlim_cur = own.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &own), 0);
    ASSERT_GE(own.rlim_cur, rlim_t(1100)) << "the test needs 813 connections of its own";

    CCollectorProcess collector;
    // With the hard limit also at 1024 the collector cannot raise its own, whatever it inherits
    // from this process. The process_max_fds check at the end confirms it.
    collector.SetDescriptorLimits(1024, 1024);
    ASSERT_TRUE(collector.Start()) << collector.ErrorOutput().toStdString();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 813; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        // Half from one address, half spread over many.
        idle.back()->bind(
            QHostAddress(i % 2 ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.2.%1").arg(1 + i / 4)), 0);
        idle.back()->connectToHost(QHostAddress::LocalHost, collector.MetricsPort());
    }
    // Waits only until no attempt is pending, not until all are connected, since the collector may
    // already have closed some of them to make room for others.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return std::none_of(idle.begin(), idle.end(),
                                [](const auto& s) { return s->state() == QAbstractSocket::ConnectingState; });
        },
        30000));

    // The device arrives after the idle connections are in place, so its greeting shows that
    // descriptors were left for it.
    CTestPeer peer;
    ASSERT_TRUE(peer.Connect(collector.DevicePort()));
    EXPECT_TRUE(peer.WaitForBytes(8)) << "the device got no greeting";
    peer.Send(MakeDeviceInfoFrame(1, "Press", "Plant-A", 4));
    EXPECT_EQ(HttpGet(collector.MetricsPort(), "/healthz", {}, 10000).nStatus, 200);
    QByteArray page;
    EXPECT_TRUE(WaitForPage(
        collector, [](const QByteArray& p) { return SampleValue(p, "tavimoor_devices_connected") == 1; }, page, 20000));
    EXPECT_EQ(SampleValue(page, "process_max_fds"), 1024);
    EXPECT_LT(SampleValue(page, "process_open_fds"), 1024);
}

// The collector raises its soft descriptor limit and names its build and
// its process as Prometheus clients do.
TEST(CollectorProgram, ExportsItsBuildAndProcess)
{
    CCollectorProcess collector;
    // The soft limit starts at 512, so the 2048 expected on the page can only come from the
    // collector raising it to the hard limit.
    collector.SetDescriptorLimits(512, 2048);
    ASSERT_TRUE(collector.Start()) << collector.ErrorOutput().toStdString();
    // Taken after Start has returned, so it lies a little after the true start of the process. The
    // comparison below allows 120 seconds either way.
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    // The second page is made after the first (pages of one encoding are shared for a moment).
    HttpGet(collector.MetricsPort(), "/metrics", "Accept-Encoding: gzip\r\n");
    // Asked for without gzip, unlike the request before it, so the shared page of that request
    // cannot be handed out again here.
    const QByteArray page = HttpGet(collector.MetricsPort(), "/metrics").body;
    EXPECT_EQ(SampleValue(page, "tavimoor_build_info{version=\"" NMS_PROJECT_VERSION "\"}"), 1);
    EXPECT_EQ(SampleValue(page, "process_max_fds"), 2048);
    // The three standard streams alone would give 3; the listening sockets must come on top.
    EXPECT_GT(SampleValue(page, "process_open_fds"), 3);
    // 1 MiB as a lower bound also catches a wrong unit: 20 MiB given in KiB would read 20480 and
    // fail.
    EXPECT_GT(SampleValue(page, "process_resident_memory_bytes"), 1 << 20);
    EXPECT_GT(SampleValue(page, "process_cpu_seconds_total"), 0);
    EXPECT_NEAR(SampleValue(page, "process_start_time_seconds"), double(startedMs) / 1000, 120);
    EXPECT_GT(SampleValue(page, "tavimoor_scrape_duration_seconds"), 0);
    const ToolRun check = PromtoolCheckMetrics(page);
    EXPECT_EQ(check.nExitCode, 0) << check.output.toStdString();
}

TEST(CollectorProgram, BadWebConfigEndsTheProgramWithTheReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("web.yml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The password stands there as plain text where the file needs a hash. The second path in the
    // loop names a file that was never made, so unreadable and invalid settings must both end with
    // 2 and an error naming the path.
    file.write("basic_auth_users:\n  alice: plaintext\n");
    file.close();
    for (const QString& path : {file.fileName(), dir.filePath(QStringLiteral("missing.yml"))}) {
        QProcess process;
        process.start(CollectorProgram(),
                      {QStringLiteral("--device-port"), QStringLiteral("0"), QStringLiteral("--metrics-listen"),
                       QStringLiteral("127.0.0.1:0"), QStringLiteral("--web.config.file=") + path});
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 2);
        const QByteArray error = process.readAllStandardError();
        EXPECT_TRUE(error.contains("bad web config: " + path.toUtf8())) << error.toStdString();
    }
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
    // Waits until the device is counted, so that there is a known device to close when the signal
    // comes.
    ASSERT_TRUE(WaitForPage(
        collector, [](const QByteArray& p) { return SampleValue(p, "tavimoor_devices_connected") == 1; }, page, 20000));
    // Sends SIGTERM on Unix and returns at once. The wait after it runs the event loop, which is
    // what brings in the exit state, the last error output and the close of the peer's connection.
    collector.Process().terminate();
    ASSERT_TRUE(WaitUntil([&] { return collector.Process().state() == QProcess::NotRunning; }, 15000));
    // A process killed by the signal itself would be reported as CrashExit; NormalExit with code 0
    // means that the collector handled it and left on its own.
    EXPECT_EQ(collector.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(collector.Process().exitCode(), 0);
    EXPECT_TRUE(collector.ErrorOutput().contains("stopped"));
    EXPECT_TRUE(peer.WaitForClose());
}

} // namespace
