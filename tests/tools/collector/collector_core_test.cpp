// SPDX-License-Identifier: GPL-3.0-or-later
// The collector's core over real loopback connections with devices played
// by the test: monitoring, lost and returning devices, and device texts that
// try to break the page.

#include "collector_core.h"
#include "collector_process.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"
#include "support/test_peer.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Drives a CCollectorCore in the test's own process and judges it by what CTestPeer devices
// receive and by the metrics page. A usual test starts the core on a free port, lets a peer take
// the greeting and send its identity, then sends status frames and waits until the page shows
// them. The page is built afresh for each look, so waiting for a value is also how a test learns
// that a frame has been handled. Byte offsets in the checks count from the start of a connection:
// eight bytes of greeting, then commands of four bytes.
const QByteArray kGreetingHead("\x53\x01\x00\x45", 4);
const QByteArray kMonitorAll("\x53\x03\xFF\x45", 4);
// The length is given because the frame holds a zero byte; built from the bare literal, the array
// would end after two bytes.
const QByteArray kPoll("\x53\x02\x00\x45", 4);

QByteArray Up(const char* mac)
{
    return QByteArray("tavimoor_device_up{mac=\"") + mac + "\"}";
}

QByteArray PortSeries(const char* family, const char* mac, int port)
{
    return QByteArray("tavimoor_port_") + family + "{mac=\"" + mac + "\",port=\"" + QByteArray::number(port) + "\"}";
}

// Rx is derived from Tx by integer division, so one argument moves two counters: 1000 gives 500,
// and 4294967000 gives 2147483500. Fields not set here stay zero.
Bytes StatusFrame(int port, std::uint8_t demon, std::uint32_t tx, std::uint16_t framing = 0)
{
    PortStatus status{};
    status.port = std::int8_t(port);
    status.demonStatus = demon;
    status.txBytes = tx;
    status.rxBytes = tx / 2;
    status.rxFraming = framing;
    return BuildPortStatusFrame(status);
}

// Owns the core under test. Start must come first, since Port and Page use the core without
// checking that it exists.
class CCollectorCoreTest : public ::testing::Test {
protected:
    // Listen(0) lets the system pick a free port, which Port then reads back. The ASSERT leaves
    // only this helper, so the test body runs on after a failure here, with the failure recorded.
    void Start(MonitorMode mode, LinkTimings timings = {})
    {
        m_pCore = std::make_unique<CCollectorCore>(mode, timings);
        ASSERT_TRUE(m_pCore->Listen(0));
    }
    quint16 Port() const { return m_pCore->GetListenResult().wPort; }
    QByteArray Page() { return PageOf(*m_pCore); }
    // Connects, waits for the greeting and identifies.
    bool Identify(CTestPeer& peer, const Bytes& deviceInfo)
    {
        // The greeting is awaited before the identity goes out, so the first command that answers
        // the identity starts at byte 8 of what the peer received.
        if (!peer.Connect(Port()) || !peer.WaitForBytes(8))
            return false;
        peer.Send(deviceInfo);
        return true;
    }
    // A missing series reads as -1, so waiting for 0 needs a line that really says 0. Exact
    // comparison of doubles works because the counts are whole numbers far below 2^53.
    bool WaitForValue(const QByteArray& series, double value, int timeoutMs = 5000)
    {
        return WaitUntil([&] { return SampleValue(Page(), series) == value; }, timeoutMs);
    }

    // Peers are locals of the test bodies, so they are gone before the fixture destroys the core.
    std::unique_ptr<CCollectorCore> m_pCore;
};

TEST_F(CCollectorCoreTest, MonitorAllStartsCountersOncePerConnectionAndShowsThemAsReported)
{
    LinkTimings timings;
    timings.nPollMs = 300;
    Start(MonitorMode::All, timings);
    CTestPeer peer;
    ASSERT_TRUE(Identify(peer, MakeDeviceInfoFrame(1, "Press", "Plant-A", 4)));
    // Twelve bytes are the eight of the greeting and one command of four.
    ASSERT_TRUE(peer.WaitForBytes(12));
    EXPECT_TRUE(peer.Received().startsWith(kGreetingHead));
    EXPECT_EQ(peer.Received().mid(8, 4), kMonitorAll);

    peer.Send(StatusFrame(1, 2, 1000, 5));
    // Both frames use one connection and arrive in order, so once port 2 shows 70 the earlier
    // frame for port 1 must be on the page too.
    peer.Send(StatusFrame(2, 1, 70));
    ASSERT_TRUE(WaitForValue(PortSeries("tx_bytes_total", "00-90-e8-00-00-01", 2), 70));
    QByteArray page = Page();
    EXPECT_EQ(SampleValue(page, PortSeries("tx_bytes_total", "00-90-e8-00-00-01", 1)), 1000);
    EXPECT_EQ(SampleValue(page, PortSeries("rx_bytes_total", "00-90-e8-00-00-01", 1)), 500);
    EXPECT_EQ(SampleValue(page, PortSeries("rx_framing_errors_total", "00-90-e8-00-00-01", 1)), 5);
    EXPECT_EQ(SampleValue(page, PortSeries("demon_status", "00-90-e8-00-00-01", 2)), 1);
    EXPECT_EQ(CountLinesStartingWith(page, "tavimoor_port_tx_bytes_total{"), 2);

    // A lower count while the device keeps its starting time has wrapped.
    peer.Send(StatusFrame(1, 2, 3));
    EXPECT_TRUE(WaitForValue(PortSeries("tx_bytes_total", "00-90-e8-00-00-01", 1), 4294967296.0 + 3));

    // Its identity again, then a poll: no second monitor start.
    peer.TakeReceived();
    peer.Send(MakeDeviceInfoFrame(1, "Press", "Plant-A", 4));
    ASSERT_TRUE(peer.WaitForBytes(4, 5000));
    EXPECT_EQ(peer.Received().left(4), kPoll);
    EXPECT_FALSE(peer.Received().contains(kMonitorAll));
}

TEST_F(CCollectorCoreTest, CountersGoPastTheirDeviceWidthAndRestartWithTheDevice)
{
    Start(MonitorMode::All);
    // The info is kept in a variable because the starting time decides how later counts are read:
    // it is sent unchanged after the reconnect and raised for the restart.
    DeviceInfo info = MakeDeviceInfo(9, "Drill", "Plant-C", 2);
    PortConfig ports[2] = {};
    CTestPeer peer;
    ASSERT_TRUE(Identify(peer, BuildDeviceInfoFrame(info, ports, 2)));
    ASSERT_TRUE(peer.WaitForBytes(12));
    const char* mac = "00-90-e8-00-00-09";
    // Tx and Rx wrap at 32 bits, framing errors at 16. The third frame repeats the framing count
    // of 4, which must not be taken for a wrap.
    peer.Send(StatusFrame(2, 2, 4294967000u, 65530));
    peer.Send(StatusFrame(2, 2, 100, 4));
    peer.Send(StatusFrame(2, 2, 4294967200u, 4));
    peer.Send(StatusFrame(2, 2, 50, 9));
    // Framing goes 65530, 4, 4, 9: one drop, so 65536 is added once and the total is 65545.
    ASSERT_TRUE(WaitForValue(PortSeries("rx_framing_errors_total", mac, 2), 65536 + 9));
    QByteArray page = Page();
    // Tx goes 4294967000, 100, 4294967200, 50: it drops twice, so 2^32 is added twice to the last
    // count of 50.
    EXPECT_EQ(SampleValue(page, PortSeries("tx_bytes_total", mac, 2)), 2 * 4294967296.0 + 50);
    // Rx is half of Tx: 2147483500, 50, 2147483600, 25; two wraps.
    EXPECT_EQ(SampleValue(page, PortSeries("rx_bytes_total", mac, 2)), 2 * 4294967296.0 + 25);
    EXPECT_EQ(PromtoolCheckMetrics(page).nExitCode, 0) << page.toStdString();

    // The device went away and came back: same start, counting on.
    peer.Close();
    ASSERT_TRUE(WaitForValue(Up(mac), 0));
    CTestPeer back;
    ASSERT_TRUE(Identify(back, BuildDeviceInfoFrame(info, ports, 2)));
    ASSERT_TRUE(back.WaitForBytes(12));
    back.Send(StatusFrame(2, 2, 70, 9));
    // 70 is above the last count of 50, so the two earlier wraps stay in the total and no third is
    // added.
    ASSERT_TRUE(WaitForValue(PortSeries("tx_bytes_total", mac, 2), 2 * 4294967296.0 + 70));

    // It restarted: a new starting time, its counts taken as they come.
    info.startingTime += 3600;
    // The new identity must go out before the status. Under the old starting time the drop from 70
    // to 60 would count as another wrap instead of giving 60.
    back.Send(BuildDeviceInfoFrame(info, ports, 2));
    back.Send(StatusFrame(2, 2, 60, 1));
    ASSERT_TRUE(WaitForValue(PortSeries("tx_bytes_total", mac, 2), 60));
    EXPECT_EQ(SampleValue(Page(), PortSeries("rx_framing_errors_total", mac, 2)), 1);
}

TEST_F(CCollectorCoreTest, MonitorNoneSendsOnlyTheGreetingAndPolls)
{
    LinkTimings timings;
    timings.nPollMs = 200;
    Start(MonitorMode::None, timings);
    CTestPeer peer;
    ASSERT_TRUE(Identify(peer, MakeDeviceInfoFrame(1, "Press", "Plant-A", 4)));
    // The greeting and two polls, enough to show that polling repeats and that no monitor command
    // slips in before or between them.
    ASSERT_TRUE(peer.WaitForBytes(8 + 2 * 4));
    const QByteArray received = peer.Received();
    EXPECT_TRUE(received.startsWith(kGreetingHead));
    // Steps through whole four-byte frames; a frame that has only partly arrived at the end is
    // left out.
    for (qsizetype at = 8; at + 4 <= received.size(); at += 4)
        EXPECT_EQ(received.mid(at, 4), kPoll) << "at " << at;
    const QByteArray page = Page();
    EXPECT_EQ(SampleValue(page, Up("00-90-e8-00-00-01")), 1);
    EXPECT_EQ(CountLinesStartingWith(page, "tavimoor_port_"), 0);
}

TEST_F(CCollectorCoreTest, LostDeviceStaysDownUntilItComesBackInAnotherSlot)
{
    Start(MonitorMode::All);
    CTestPeer first;
    ASSERT_TRUE(Identify(first, MakeDeviceInfoFrame(7, "Kiln", "Plant-B", 4)));
    ASSERT_TRUE(first.WaitForBytes(12));
    first.Send(StatusFrame(3, 2, 4242));
    ASSERT_TRUE(WaitForValue(PortSeries("tx_bytes_total", "00-90-e8-00-00-07", 3), 4242));
    // A second device connects while the first is still up, so the two hold separate slots and the
    // loss of one can be checked against the other.
    CTestPeer other;
    ASSERT_TRUE(Identify(other, MakeDeviceInfoFrame(8, "Oven", "Plant-B", 1)));
    ASSERT_TRUE(WaitForValue(Up("00-90-e8-00-00-08"), 1));

    first.Close();
    ASSERT_TRUE(WaitForValue(Up("00-90-e8-00-00-07"), 0));
    QByteArray page = Page();
    EXPECT_EQ(SampleValue(page, "tavimoor_devices_connected"), 1);
    // The lost device still counts as a slot in use, which keeps its info and last-seen lines on
    // the page, while its port series go.
    EXPECT_EQ(SampleValue(page, "tavimoor_slots_in_use"), 2);
    EXPECT_TRUE(page.contains("tavimoor_device_info{mac=\"00-90-e8-00-00-07\",name=\"Kiln\""));
    EXPECT_FALSE(page.contains(PortSeries("tx_bytes_total", "00-90-e8-00-00-07", 3)));
    EXPECT_GT(SampleValue(page, "tavimoor_device_last_seen_timestamp_seconds{mac=\"00-90-e8-00-00-07\"}"), 0);

    CTestPeer back;
    ASSERT_TRUE(Identify(back, MakeDeviceInfoFrame(7, "Kiln", "Plant-B", 4)));
    ASSERT_TRUE(back.WaitForBytes(12));
    EXPECT_EQ(back.Received().mid(8, 4), kMonitorAll);
    back.Send(StatusFrame(3, 2, 5000));
    ASSERT_TRUE(WaitForValue(PortSeries("tx_bytes_total", "00-90-e8-00-00-07", 3), 5000));
    page = Page();
    // The same MAC must not appear twice after the return, and the slot count stays at two: the
    // lost entry does not remain beside the new one.
    EXPECT_EQ(CountLinesStartingWith(page, Up("00-90-e8-00-00-07")), 1);
    EXPECT_EQ(SampleValue(page, Up("00-90-e8-00-00-07")), 1);
    EXPECT_EQ(SampleValue(page, "tavimoor_slots_in_use"), 2);
    EXPECT_EQ(SampleValue(page, Up("00-90-e8-00-00-08")), 1);
}

TEST_F(CCollectorCoreTest, AutoDeleteDropsALostDevice)
{
    ASSERT_TRUE(WriteSettingNumber(Setting::AutoDelete, 1));
    // The destructor sets the option back to 0 even when a failed ASSERT leaves the test early, so
    // later tests do not run with it on.
    struct Restore {
        ~Restore() { WriteSettingNumber(Setting::AutoDelete, 0); }
    } restore;
    Start(MonitorMode::All);
    CTestPeer peer;
    ASSERT_TRUE(Identify(peer, MakeDeviceInfoFrame(3, "Mill", "Plant-A", 4)));
    ASSERT_TRUE(peer.WaitForBytes(12));
    peer.Send(StatusFrame(1, 2, 10));
    ASSERT_TRUE(WaitForValue(PortSeries("tx_bytes_total", "00-90-e8-00-00-03", 1), 10));
    peer.Close();
    // Looks for the bare MAC, so the device's up, info and last-seen lines must be gone as well as
    // its ports.
    ASSERT_TRUE(WaitUntil([&] { return !Page().contains("00-90-e8-00-00-03"); }));
    EXPECT_EQ(SampleValue(Page(), "tavimoor_slots_in_use"), 0);

    // The slot's next device starts with no ports of the old one.
    CTestPeer next;
    ASSERT_TRUE(Identify(next, MakeDeviceInfoFrame(4, "Saw", "Plant-A", 4)));
    ASSERT_TRUE(WaitForValue(Up("00-90-e8-00-00-04"), 1));
    // The new device has sent no status, so any port line here could only come from the slot's
    // former device.
    EXPECT_EQ(CountLinesStartingWith(Page(), "tavimoor_port_"), 0);
}

TEST_F(CCollectorCoreTest, SilentDeviceGoesDownAndKeepsItsLastSeenTime)
{
    LinkTimings timings;
    // The peer stays connected and sends nothing more, so only the silence limit can take it down;
    // it is checked every 100 ms against 400 ms.
    timings.nSupervisionMs = 100;
    timings.dwSilenceLimitMs = 400;
    Start(MonitorMode::All, timings);
    CTestPeer peer;
    ASSERT_TRUE(Identify(peer, MakeDeviceInfoFrame(5, "Lathe", "Plant-A", 1)));
    ASSERT_TRUE(WaitForValue(Up("00-90-e8-00-00-05"), 1));
    // Taken once the device shows as up, so its identity was sent before this moment.
    const double lastSent = double(QDateTime::currentMSecsSinceEpoch()) / 1000;
    ASSERT_TRUE(WaitForValue(Up("00-90-e8-00-00-05"), 0));
    const double lastSeen = SampleValue(Page(),
                                        "tavimoor_device_last_seen_timestamp_seconds{mac=\"00-90-e8-00-00-05\"}");
    EXPECT_GT(lastSeen, lastSent - 5);
    // The 10 ms margin is far below the silence limit, so a last-seen time taken when the device
    // was declared down would fail here.
    EXPECT_LE(lastSeen, lastSent + 0.01);
}

TEST_F(CCollectorCoreTest, HostileDeviceTextsStillGiveAValidPage)
{
    Start(MonitorMode::All);
    struct Texts {
        const char* name;
        const char* group;
        const char* location;
    };
    // The first row tries to close its label and add lines of its own. The second holds control
    // characters, among them U+009B as two bytes; its literal is split so that the digits of 31m
    // are not read as part of the hex escape. The third is not valid UTF-8: a lone Latin-1 byte,
    // an overlong form, a surrogate, bytes that never occur in UTF-8 and a code point above
    // U+10FFFF.
    const Texts texts[] = {
        {"quote\" back\\slash", "new\nline", "\"} 1\n# TYPE x counter"},
        {"\x1B]0;owned\x07", "tab\there\x7F",
         "\xC2\x9B"
         "31m"},
        {"caf\xE9 \xC0\xAF", "\xED\xA0\x80", "\xFF\xFE\xF4\x90\x80\x80"},
    };
    // Holds the peers until the test ends, so all four devices are still connected when the page
    // is read.
    std::vector<std::unique_ptr<CTestPeer>> peers;
    for (int i = 0; i < 3; ++i) {
        DeviceInfo info = MakeDeviceInfo(std::uint8_t(0x10 + i), texts[i].name, texts[i].group, 4);
        std::strncpy(info.location, texts[i].location, sizeof info.location - 1);
        PortConfig ports[4] = {};
        peers.push_back(std::make_unique<CTestPeer>());
        ASSERT_TRUE(Identify(*peers.back(), BuildDeviceInfoFrame(info, ports, 4)));
        ASSERT_TRUE(peers.back()->WaitForBytes(12));
        peers.back()->Send(StatusFrame(1, 2, 99));
    }
    // A name that fills its field has no NUL and ends at the field's width.
    DeviceInfo full = MakeDeviceInfo(0x13, "", "g", 1);
    std::memset(full.name, '"', sizeof full.name);
    PortConfig port = {};
    peers.push_back(std::make_unique<CTestPeer>());
    ASSERT_TRUE(Identify(*peers.back(), BuildDeviceInfoFrame(full, &port, 1)));
    ASSERT_TRUE(WaitForValue("tavimoor_devices_connected", 4));
    ASSERT_TRUE(WaitForValue(PortSeries("tx_bytes_total", "00-90-e8-00-00-12", 1), 99));

    const QByteArray page = Page();
    const ToolRun check = PromtoolCheckMetrics(page);
    EXPECT_EQ(check.nExitCode, 0) << check.output.toStdString() << page.toStdString();
    const QByteArray fffd = "\xEF\xBF\xBD";
    // Quotes and backslashes are escaped, while a newline becomes U+FFFD, so no device text can
    // start a line of its own.
    EXPECT_TRUE(page.contains("name=\"quote\\\" back\\\\slash\",group=\"new" + fffd
                              + "line\","
                                "location=\"\\\"} 1"
                              + fffd + "# TYPE x counter\""));
    // Each control character gives one replacement, also U+009B, which takes two bytes in the
    // input.
    EXPECT_TRUE(page.contains("name=\"" + fffd + "]0;owned" + fffd + "\",group=\"tab" + fffd + "here" + fffd
                              + "\",location=\"" + fffd + "31m\""));
    // Bytes that are not valid UTF-8 are replaced one by one: one for E9, two for the pair C0 AF,
    // and six for the six bytes of the location below.
    EXPECT_TRUE(page.contains("name=\"caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\""));
    EXPECT_TRUE(page.contains("location=\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""));
    EXPECT_TRUE(page.contains("name=\"" + QByteArray("\\\"").repeated(kNameWidth) + "\",group=\"g\""));
    // Decoding turns invalid bytes into U+FFFD, so the page comes back unchanged only if it was
    // valid before.
    EXPECT_TRUE(QString::fromUtf8(page).toUtf8() == page) << "the page is not valid UTF-8";
}

} // namespace
