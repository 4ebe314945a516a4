// SPDX-License-Identifier: GPL-3.0-or-later
// Connections the collector turns away: the accept list read as the console
// reads it, a full table of a chosen size, devices that never identify;
// each counted by reason and logged at most once a minute per address.

#include "collector_core.h"
#include "collector_process.h"
#include "refusal_log.h"
#include "settings/access_setting.h"
#include "support/event_wait.h"
#include "support/test_peer.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The series as it stands on the page, label included, for SampleValue to look up.
QByteArray Refused(const char* reason)
{
    return QByteArray("tavimoor_connections_refused_total{reason=\"") + reason + "\"}";
}

DeviceEvent Refusal(RefusalReason reason, const char* peer)
{
    DeviceEvent event;
    event.kind = DeviceEventKind::Refused;
    event.refusal = reason;
    event.peer = QString::fromLatin1(peer);
    return event;
}

TEST(RefusalLog, CountsEveryRefusalAndLogsAnAddressOnceAMinute)
{
    QStringList lines;
    // The log hands each line to this callback, so the test can count lines without reading any
    // output.
    CRefusalLog log([&](const QString& line) { lines << line; });
    // The time is part of the step and is passed to Note, so a minute goes by without waiting.
    struct Step {
        qint64 atMs;
        RefusalReason reason;
        const char* peer;
        bool bLogged;
    };
    const Step steps[] = {
        {0, RefusalReason::Access, "10.0.0.9:5000", true},
        {1000, RefusalReason::Access, "10.0.0.9:5001", false}, // same address, other port
        {2000, RefusalReason::Full, "10.0.0.9:5002", false},   // same address, other reason
        {3000, RefusalReason::Access, "[fd00::9]:5000", true},
        {59999, RefusalReason::IdentifyTimeout, "10.0.0.9:5003", false},
        {60000, RefusalReason::IdentifyTimeout, "10.0.0.9:5004", true},
        {61000, RefusalReason::Access, "[fd00::9]:6000", false},
    };
    for (const Step& step : steps) {
        // Names the time of the step in a failure message, since the checks are the same for each
        // row.
        SCOPED_TRACE(step.atMs);
        const qsizetype nBefore = lines.size();
        log.Note(Refusal(step.reason, step.peer), step.atMs);
        ASSERT_EQ(lines.size(), nBefore + (step.bLogged ? 1 : 0));
        if (step.bLogged) {
            // The line shows the full peer, port included, although the port plays no part in the
            // once-a-minute rule.
            EXPECT_TRUE(lines.back().contains(QLatin1String(step.peer))) << lines.back().toStdString();
            EXPECT_TRUE(lines.back().contains(QLatin1String(RefusalReasonName(step.reason))));
        }
    }
    // Silent refusals count too. Of the seven steps one is full, at 2000; four are access, at 0,
    // 1000, 3000 and 61000; two are timeouts, at 59999 and 60000.
    EXPECT_EQ(log.Counts()[0], 1u); // full
    EXPECT_EQ(log.Counts()[1], 4u); // access
    EXPECT_EQ(log.Counts()[2], 2u); // identify_timeout

    // An event that is not a refusal must leave the counts alone.
    DeviceEvent other;
    other.kind = DeviceEventKind::Lost;
    log.Note(other, 70000);
    EXPECT_EQ(log.Counts()[1], 4u);
}

TEST(RefusalLog, AFloodOfAddressesIsCountedWithABoundedMemory)
{
    int nLines = 0;
    CRefusalLog log([&](const QString&) { ++nLines; });
    // A hundred addresses more than the log remembers, all refused at the same moment, so none can
    // be forgotten in between.
    const int n = CRefusalLog::kRememberedAddresses + 100;
    for (int i = 0; i < n; ++i)
        log.Note(Refusal(RefusalReason::Access, qPrintable(QStringLiteral("[fd00::%1]:1").arg(i, 0, 16))), 1000);
    EXPECT_EQ(log.Counts()[1], std::uint64_t(n));
    // Once the memory is full, a new address is counted but not logged. That bounds the lines in a
    // flood as well as the memory.
    EXPECT_EQ(nLines, CRefusalLog::kRememberedAddresses);
    // A minute on, the quiet addresses are forgotten and new ones logged again.
    log.Note(Refusal(RefusalReason::Access, "[fd00::ffff:1]:1"), 61000);
    EXPECT_EQ(nLines, CRefusalLog::kRememberedAddresses + 1);
}

// Runs the core inside the test process, so the page comes from a direct call and no HTTP is
// involved.
class CCollectorRefusalTest : public ::testing::Test {
protected:
    // Not done in SetUp, because a test first writes its accept list or chooses its timings and
    // table size.
    void Start(int nSlots, LinkTimings timings = {})
    {
        m_pCore = std::make_unique<CCollectorCore>(MonitorMode::All, timings, nSlots,
                                                   [this](const QString& line) { m_lines << line; });
        // Port 0 lets the system choose a free port, which Port() then reads back.
        ASSERT_TRUE(m_pCore->Listen(0));
    }
    quint16 Port() const { return m_pCore->GetListenResult().wPort; }
    QByteArray Page() { return PageOf(*m_pCore); }
    // Polls, because refusals and losses are noticed some time after the peer has acted. The
    // counts are small whole numbers, so comparing doubles for equality is exact.
    bool WaitForValue(const QByteArray& series, double value)
    {
        return WaitUntil([&] { return SampleValue(Page(), series) == value; });
    }
    // A connection that may be closed before it sees itself connected.
    static void Knock(QTcpSocket& socket, quint16 port) { socket.connectToHost(QStringLiteral("127.0.0.1"), port); }

    std::unique_ptr<CCollectorCore> m_pCore;
    QStringList m_lines;
};

TEST_F(CCollectorRefusalTest, PeersOutsideTheAcceptListAreCountedAndLoggedOnce)
{
    ASSERT_TRUE(WriteAcceptDevicesFrom(QStringLiteral("10.9.9.9")));
    Start(kSlotCount);
    QTcpSocket first;
    QTcpSocket second;
    // The second connection follows only when the first is counted, so each is seen as a refusal
    // of its own.
    Knock(first, Port());
    ASSERT_TRUE(WaitForValue(Refused("access"), 1));
    Knock(second, Port());
    ASSERT_TRUE(WaitForValue(Refused("access"), 2));
    const QByteArray page = Page();
    EXPECT_EQ(SampleValue(page, Refused("full")), 0);
    EXPECT_EQ(SampleValue(page, Refused("identify_timeout")), 0);
    // A refused peer must not take a slot, not even for a moment that shows on the page.
    EXPECT_EQ(SampleValue(page, "tavimoor_slots_in_use"), 0);
    // Two refusals of one address within a minute give one line.
    ASSERT_EQ(m_lines.size(), 1) << m_lines.join('\n').toStdString();
    EXPECT_TRUE(m_lines[0].contains(QLatin1String("127.0.0.1:"))) << m_lines[0].toStdString();
    EXPECT_TRUE(m_lines[0].contains(QLatin1String("access")));
    EXPECT_EQ(PromtoolCheckMetrics(page).nExitCode, 0);

    // Listed: served as the console would serve it.
    ASSERT_TRUE(WriteAcceptDevicesFrom(QStringLiteral("10.9.9.9, ::ffff:127.0.0.1")));
    // The core was not restarted, so the new list must take effect while it runs. The entry is the
    // IPv4-mapped form and has to match a peer that connects as 127.0.0.1.
    CTestPeer device;
    ASSERT_TRUE(device.Connect(Port()));
    // The collector speaks first to a connection it serves, so these bytes show that the peer was
    // accepted.
    ASSERT_TRUE(device.WaitForBytes(8));
    EXPECT_EQ(SampleValue(Page(), Refused("access")), 2);
}

TEST_F(CCollectorRefusalTest, ATableOfTheChosenSizeRefusesTheNextDeviceAndSilentOnesTimeOut)
{
    LinkTimings timings;
    // Short timings, so that the silent connection below is dropped after about 300 ms.
    timings.nSupervisionMs = 50;
    timings.dwIdentifyLimitMs = 300;
    Start(2, timings);
    EXPECT_EQ(SampleValue(Page(), "tavimoor_slots"), 2);
    CTestPeer peers[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(peers[i].Connect(Port()));
        ASSERT_TRUE(peers[i].WaitForBytes(8));
        // Each peer sends its identity at once, before the limit of 300 ms, and with its own
        // number, so that the two count as different devices.
        peers[i].Send(MakeDeviceInfoFrame(std::uint8_t(i + 1), "Dev", "G", 1));
    }
    // Only connected devices make the table full, so both must have identified before the third
    // one knocks.
    ASSERT_TRUE(WaitForValue("tavimoor_devices_connected", 2));
    QTcpSocket third;
    Knock(third, Port());
    ASSERT_TRUE(WaitForValue(Refused("full"), 1));
    EXPECT_EQ(SampleValue(Page(), "tavimoor_devices_connected"), 2);

    // A lost device's slot is taken by a connection that never identifies.
    peers[1].Close();
    // The loss has to be noticed first. Until then both slots belong to connected devices and the
    // next connection would be refused as full.
    ASSERT_TRUE(WaitForValue("tavimoor_devices_connected", 1));
    CTestPeer silent;
    ASSERT_TRUE(silent.Connect(Port()));
    ASSERT_TRUE(silent.WaitForBytes(8));
    ASSERT_TRUE(WaitForValue(Refused("identify_timeout"), 1));
    EXPECT_TRUE(silent.WaitForClose());
    EXPECT_EQ(m_lines.size(), 1) << "one address, logged once a minute";
}

// The settings file as a user writes it by hand, commas and blanks, read
// by the program itself: a simulated device from elsewhere gets no slot,
// however often it retries, and is logged once.
TEST(CollectorProgramAccess, AHandWrittenAcceptListKeepsOtherHostsOut)
{
    QTemporaryDir config;
    ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("Varnothell")));
    QFile file(config.filePath(QStringLiteral("Varnothell/TavimoorNMS.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // In Qt's INI format an unquoted value with a comma is read as a list of strings, not as one
    // string, so the program has to cope with that form.
    file.write("[Access]\nAcceptDevicesFrom=10.9.9.9, 10.9.9.10\n");
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the collector only. It points the program to this file and keeps the settings of
    // whoever runs the test out of it.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    CCollectorProcess collector;
    ASSERT_TRUE(collector.Start({}, env)) << collector.ErrorOutput().toStdString();
    // The device comes back 0.2 s after losing its connection, so refusals add up quickly.
    auto device = StartDevsim(collector.DevicePort(), {QStringLiteral("--count"), QStringLiteral("1"),
                                                       QStringLiteral("--return-after"), QStringLiteral("0.2")});
    QByteArray page;
    ASSERT_TRUE(WaitUntil(
        [&] {
            page = HttpGet(collector.MetricsPort(), "/metrics").body;
            // At least three, not exactly: the device keeps retrying between two polls, so a given
            // count could be skipped.
            return SampleValue(page, Refused("access")) >= 3;
        },
        30000))
        << page.toStdString();
    EXPECT_EQ(SampleValue(page, "tavimoor_devices_connected"), 0);
    EXPECT_EQ(SampleValue(page, "tavimoor_slots_in_use"), 0);
    // The wait above ends after 30 s at the latest, well within the minute after which the address
    // would be logged again.
    EXPECT_EQ(collector.ErrorOutput().count("refused the device connection from 127.0.0.1:"), 1)
        << collector.ErrorOutput().toStdString();
    StopProcess(*device);
}

} // namespace
