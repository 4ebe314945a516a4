// SPDX-License-Identifier: GPL-3.0-or-later
// Outages that outlive a restart: the collector program with simulated
// fleets and its registry file, stopped and started again on the same
// device port; and where the registry lives by default.

#include "collector_process.h"
#include "state_path.h"
#include "store/device_store.h"
#include "support/event_wait.h"
#include "support/free_port.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

// Stops a collector and starts another on the same registry file and device port, then checks that
// a device lost before the restart is still shown as down while the others return. Scrape gives an
// empty page unless the answer is 200; UpByMac then finds no device, and the polling loops simply
// try again. The first process must be gone before the second takes over its port and file, and
// the test opens the store itself only after both have ended. Further tests cover a registry that
// is no database and the choice of its default path.
QByteArray Scrape(CCollectorProcess& collector)
{
    const HttpReply reply = HttpGet(collector.MetricsPort(), "/metrics");
    return reply.nStatus == 200 ? reply.body : QByteArray();
}

// device_up of every MAC on the page.
std::map<QByteArray, double> UpByMac(const QByteArray& page)
{
    // The multiline option lets ^ and $ match at every line of the page, not just at its ends.
    // Only the values 0 and 1 match, so each entry of the map is one or the other.
    static const QRegularExpression line(QStringLiteral("^tavimoor_device_up\\{mac=\"([0-9a-f-]+)\"\\} ([01])$"),
                                         QRegularExpression::MultilineOption);
    std::map<QByteArray, double> up;
    for (auto it = line.globalMatch(QString::fromUtf8(page)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        up[match.captured(1).toLatin1()] = match.captured(2).toDouble();
    }
    return up;
}

// Gives -1, like SampleValue, when the device has no such line, which the later check for a value
// above 0 would catch.
double LastSeen(const QByteArray& page, const QByteArray& mac)
{
    return SampleValue(page, "tavimoor_device_last_seen_timestamp_seconds{mac=\"" + mac + "\"}");
}

TEST(CollectorRestart, ADeviceDownBeforeARestartIsExportedDownAfterItAndTheOthersReturn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The state folder does not exist yet and is not made here, so the collector has to create it.
    const QString registry = dir.filePath(QStringLiteral("state/devices.sqlite"));
    quint16 port = 0;
    QStringList args;
    std::unique_ptr<CCollectorProcess> first;
    // Another program may take the free port before the collector does.
    for (int attempt = 0; attempt < 3 && !first; ++attempt) {
        // Port and arguments live outside the loop because the second collector must get exactly
        // the same ones: the simulators keep calling this port, and the registry is what carries
        // the state over.
        port = FreeListenPort();
        args = QStringList{QStringLiteral("--device-port"), QString::number(port), QStringLiteral("--registry"),
                           registry};
        first = std::make_unique<CCollectorProcess>();
        if (!first->Start(args))
            first.reset();
    }
    ASSERT_TRUE(first) << "no free device port";
    // Two devices that come back after any loss, one that fails for good.
    auto staying = StartDevsim(port, {QStringLiteral("--count"), QStringLiteral("2"), QStringLiteral("--seed"),
                                      QStringLiteral("11"), QStringLiteral("--return-after"), QStringLiteral("0.5")});
    // Closes after a second and has no --return-after, so it stays away. The other seed keeps its
    // device apart from the two above; the test counts three different MACs.
    auto failing = StartDevsim(port, {QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--seed"),
                                      QStringLiteral("12"), QStringLiteral("--close-after"), QStringLiteral("1")});
    QByteArray page;
    std::map<QByteArray, double> up;
    ASSERT_TRUE(WaitUntil(
        [&] {
            page = Scrape(*first);
            up = UpByMac(page);
            int nUp = 0;
            for (const auto& [mac, value] : up)
                nUp += value == 1 ? 1 : 0;
            return up.size() == 3 && nUp == 2;
        },
        30000))
        << page.toStdString();
    QByteArray lostMac;
    // Finds exactly one: the wait ended with three entries, two of them 1, and the pattern lets
    // through no value but 0 and 1.
    for (const auto& [mac, value] : up) {
        if (value == 0)
            lostMac = mac;
    }
    const double lastSeen = LastSeen(page, lostMac);
    EXPECT_GT(lastSeen, 0);
    first.reset(); // SIGTERM, as systemd stops it

    CCollectorProcess second;
    ASSERT_TRUE(second.Start(args)) << second.ErrorOutput().toStdString();
    // All three are counted, also the two that were connected when the first run ended, because at
    // its start the new process has heard from none of them.
    EXPECT_TRUE(second.ErrorOutput().contains("3 devices of the last run are shown as lost"))
        << second.ErrorOutput().toStdString();
    // The size is tested before up[lostMac], since looking up a missing key would add it with the
    // value 0.
    ASSERT_TRUE(WaitUntil(
        [&] {
            page = Scrape(second);
            up = UpByMac(page);
            return up.size() == 3 && up[lostMac] == 0 && SampleValue(page, "tavimoor_devices_connected") == 2;
        },
        30000))
        << page.toStdString();
    // An exact comparison is meant: the time must come back from the registry unchanged, not be
    // set anew at the restart.
    EXPECT_EQ(LastSeen(page, lostMac), lastSeen);
    EXPECT_TRUE(page.contains("tavimoor_device_info{mac=\"" + lostMac + "\",name=\""));
    EXPECT_EQ(SampleValue(page, "tavimoor_slots_in_use"), 3);
    EXPECT_EQ(PromtoolCheckMetrics(page).nExitCode, 0);
    // The collector is stopped before the simulators. The other way round it would see the two
    // staying devices go and record them as lost, and the count of one below would fail.
    StopProcess(second.Process());
    StopProcess(*staying);
    StopProcess(*failing);

    // The events of both runs are in the store.
    CDeviceStore store;
    QString error;
    ASSERT_TRUE(store.Open(registry, error)) << error.toStdString();
    std::vector<StoredEvent> events;
    ASSERT_TRUE(store.QueryEvents({0, std::numeric_limits<qint64>::max(), 1000, false}, events, error));
    std::map<QByteArray, int> kinds;
    for (const StoredEvent& event : events)
        kinds[event.kind] += 1;
    // Three first connections and one loss come from the first run, two returns from the second.
    // Ending the first run must therefore not have recorded the two connected devices as lost.
    EXPECT_EQ(kinds["connected"], 3);
    EXPECT_EQ(kinds["lost"], 1);
    EXPECT_EQ(kinds["returned"], 2);
    std::vector<RegistryDevice> devices;
    ASSERT_TRUE(store.LoadDevices(devices, error));
    EXPECT_EQ(devices.size(), 3u);
}

TEST(CollectorRestart, ARegistryThatCannotBeOpenedIsReportedAndTheCollectorStillServes)
{
    QTemporaryDir dir;
    const QString registry = dir.filePath(QStringLiteral("devices.sqlite"));
    QFile file(registry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 1500 bytes of text where SQLite expects its file header; its own message for such a file
    // holds the words looked for below.
    file.write(QByteArray("not a database\n").repeated(100));
    file.close();
    CCollectorProcess collector;
    // Start must succeed here: a registry that cannot be used is reported but does not keep the
    // collector from running.
    ASSERT_TRUE(collector.Start({QStringLiteral("--registry"), registry})) << collector.ErrorOutput().toStdString();
    const QByteArray output = collector.ErrorOutput();
    EXPECT_TRUE(output.contains(registry.toUtf8())) << output.toStdString();
    EXPECT_TRUE(output.contains("not a database")) << output.toStdString();
    EXPECT_TRUE(output.contains("kept in memory only")) << output.toStdString();
    EXPECT_EQ(HttpGet(collector.MetricsPort(), "/healthz").nStatus, 200);
}

TEST(CollectorRestart, TheRegistryLivesInTheStateFolderOfSystemdOrXdg)
{
    struct Case {
        const char* szStateDirectory;
        const char* szXdgStateHome;
        const char* szHome;
        const char* szExpected;
    };
    // The cases fix the order: STATE_DIRECTORY, then XDG_STATE_HOME, then .local/state under HOME.
    // Of a list separated by colons the first folder is taken, and a relative path counts as not
    // set, so the fourth case falls through to HOME.
    const Case cases[] = {
        {"/var/lib/tavimoor-collector", "/home/u/.state", "/home/u", "/var/lib/tavimoor-collector/devices.sqlite"},
        {"/var/lib/a:/var/lib/b", nullptr, nullptr, "/var/lib/a/devices.sqlite"},
        {nullptr, "/home/u/.state", "/home/u", "/home/u/.state/tavimoor/devices.sqlite"},
        {"relative", "also/relative", "/home/u", "/home/u/.local/state/tavimoor/devices.sqlite"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/state/tavimoor/devices.sqlite"},
    };
    for (const Case& c : cases) {
        // Starts empty rather than from the system's environment, so nothing set on the test
        // machine decides a case. A null member leaves its variable unset, which is not the same
        // as empty.
        QProcessEnvironment env;
        if (c.szStateDirectory)
            env.insert(QStringLiteral("STATE_DIRECTORY"), QString::fromLatin1(c.szStateDirectory));
        if (c.szXdgStateHome)
            env.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromLatin1(c.szXdgStateHome));
        if (c.szHome)
            env.insert(QStringLiteral("HOME"), QString::fromLatin1(c.szHome));
        EXPECT_EQ(DefaultRegistryPath(env), QString::fromLatin1(c.szExpected));
    }
}

} // namespace
