// SPDX-License-Identifier: GPL-3.0-or-later
// The collector's registry over a real store file and real loopback
// devices: what a restart brings back, what Auto Delete and a full table
// drop, and a restored device that returns.

#include "collector_core.h"
#include "collector_process.h"
#include "registry_keeper.h"
#include "settings/history_setting.h"
#include "settings/settings_keys.h"
#include "support/event_wait.h"
#include "support/test_peer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Seeds a device store file, runs the collector on it and checks the metrics page, the saved rows
// and the event log. Small helpers build MACs, page sample names and rows; the fixture owns the
// store file and the three objects of a run. A test usually calls Seed, then StartRun, may connect
// a loopback peer, and calls EndRun when a second run must open the same file. Page shows the
// state in memory and Rows the state on disk, so the tests can compare both.
QByteArray Mac(int n)
{
    return QByteArray("00-90-e8-00-00-") + QByteArray::number(n, 16).rightJustified(2, '0');
}

QByteArray Up(int n)
{
    return "tavimoor_device_up{mac=\"" + Mac(n) + "\"}";
}

// A lost row gets a loss time one second after it was last seen, a connected one gets 0. Row(3,
// false, 60000) has lostSinceMs 61000, so a loss time rewritten by the restore can be told from
// the seeded one.
RegistryDevice Row(int n, bool bConnected, qint64 lastSeenMs)
{
    RegistryDevice device;
    device.mac = Mac(n);
    device.name = "Dev-" + QByteArray::number(n);
    device.group = "G";
    device.ip = "10.0.0." + QByteArray::number(n);
    device.nPortCount = 4;
    device.bConnected = bConnected;
    device.lastSeenMs = lastSeenMs;
    device.lostSinceMs = bConnected ? 0 : lastSeenMs + 1000;
    return device;
}

class CRegistryKeeperTest : public ::testing::Test {
protected:
    QString Path() const { return m_dir.filePath(QStringLiteral("devices.sqlite")); }
    // A collector run on the store file: core, store and keeper.
    void StartRun(int nSlots, bool bAutoDelete)
    {
        m_pKeeper.reset();
        m_pStore.reset();
        m_pCore.reset();
        m_pCore = std::make_unique<CCollectorCore>(MonitorMode::None, LinkTimings{}, nSlots);
        m_pStore = std::make_unique<CDeviceStore>(10);
        QString error;
        ASSERT_TRUE(m_pStore->Open(Path(), error)) << error.toStdString();
        m_pKeeper = std::make_unique<CRegistryKeeper>(*m_pCore, *m_pStore,
                                                      [this](const QString& line) { m_log << line; });
        m_pKeeper->Restore(bAutoDelete, m_nNowMs);
        ASSERT_TRUE(m_pCore->Listen(0));
    }
    // Ends a run in order: the connected devices are saved while their links are still open, and
    // only then are the links closed and the objects released, the keeper first.
    void EndRun()
    {
        m_pKeeper->SaveConnectedDevices();
        m_pCore->CloseAll();
        m_pKeeper.reset();
        m_pStore.reset();
        m_pCore.reset();
    }
    // Writes rows as if an earlier run had left them. The store is local, so it is gone on return
    // and StartRun opens the file afresh.
    void Seed(const std::vector<RegistryDevice>& rows)
    {
        CDeviceStore store;
        QString error;
        ASSERT_TRUE(store.Open(Path(), error)) << error.toStdString();
        for (const RegistryDevice& row : rows)
            store.SaveDevice(row);
    }
    // Flushes first, so that writes still queued in the store are in the file when it is read.
    // EXPECT is used since a gtest ASSERT can't stand in a function that returns a value.
    std::vector<RegistryDevice> Rows()
    {
        m_pStore->Flush();
        std::vector<RegistryDevice> rows;
        QString error;
        EXPECT_TRUE(m_pStore->LoadDevices(rows, error)) << error.toStdString();
        return rows;
    }
    QByteArray Page() { return PageOf(*m_pCore); }

    // Declared first and so destroyed last: the directory outlives the store that has a file open
    // in it.
    QTemporaryDir m_dir;
    // Taken once per test, so seeded ages and expected times are exact differences from the same
    // instant.
    qint64 m_nNowMs = QDateTime::currentMSecsSinceEpoch();
    std::unique_ptr<CCollectorCore> m_pCore;
    std::unique_ptr<CDeviceStore> m_pStore;
    std::unique_ptr<CRegistryKeeper> m_pKeeper;
    QStringList m_log;
};

TEST_F(CRegistryKeeperTest, TheMostRecentlySeenDevicesComeBackWhileSlotsLastAndReturnIntoTheirRecord)
{
    // By last seen time the order is 2 (5 s ago), 3 (60 s), 4 (3000 s), 1 (9000 s). With three
    // slots, 1 is the device left out.
    Seed({Row(1, false, m_nNowMs - 9000000), Row(2, true, m_nNowMs - 5000), Row(3, false, m_nNowMs - 60000),
          Row(4, false, m_nNowMs - 3000000)});
    StartRun(3, false);
    QByteArray page = Page();
    // A sample of 0 is a device that is known but not connected; -1 is what SampleValue gives for
    // the device that has no sample.
    for (int n : {1, 2, 3, 4})
        EXPECT_EQ(SampleValue(page, Up(n)), n == 1 ? -1 : 0) << n;
    EXPECT_EQ(SampleValue(page, "tavimoor_slots_in_use"), 3);
    EXPECT_EQ(SampleValue(page, "tavimoor_device_last_seen_timestamp_seconds{mac=\"" + Mac(3) + "\"}"),
              double(m_nNowMs - 60000) / 1000);
    ASSERT_EQ(m_log.size(), 1);
    EXPECT_TRUE(m_log[0].contains(QLatin1String("3 devices of the last run"))) << m_log[0].toStdString();
    EXPECT_TRUE(m_log[0].contains(QLatin1String("1 did not fit"))) << m_log[0].toStdString();
    // The one that did not fit is gone from the file; the one connected at
    // the end of the last run is recorded as lost when it was last seen.
    const std::vector<RegistryDevice> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].mac, Mac(2));
    EXPECT_FALSE(rows[0].bConnected);
    EXPECT_EQ(rows[0].lostSinceMs, m_nNowMs - 5000);

    // Device 3 returns into a full table: the slot of the device lost
    // longest ago (4) is taken, then 3's record is merged into it.
    CTestPeer peer;
    ASSERT_TRUE(peer.Connect(m_pCore->GetListenResult().wPort));
    ASSERT_TRUE(peer.WaitForBytes(8));
    peer.Send(MakeDeviceInfoFrame(3, "Dev-3", "G", 4));
    ASSERT_TRUE(WaitUntil([&] { return SampleValue(Page(), Up(3)) == 1; }));
    page = Page();
    // Three slots were in use; 4 lost its slot to the new connection, and the merge of 3's two
    // entries freed another, which leaves 2.
    EXPECT_EQ(SampleValue(page, "tavimoor_slots_in_use"), 2);
    EXPECT_EQ(SampleValue(page, Up(4)), -1);
    // The file may lag behind the page, so the rows are polled until the change is there.
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<RegistryDevice> now = Rows();
        return now.size() == 2 && now[1].mac == Mac(3) && now[1].bConnected && now[1].lostSinceMs == 0;
    }));
    std::vector<StoredEvent> events;
    QString error;
    // The range ends an hour after m_nNowMs because the return happened later than that instant.
    ASSERT_TRUE(m_pStore->QueryEvents({0, m_nNowMs + 3600000, 10, true}, events, error));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].kind, QByteArray("returned"));
    EXPECT_EQ(events[0].mac, Mac(3));
}

TEST_F(CRegistryKeeperTest, AutoDeleteDropsTheLastRunsDevicesAndEveryLostOne)
{
    Seed({Row(1, false, m_nNowMs - 9000), Row(2, true, m_nNowMs - 5000)});
    StartRun(kSlotCount, true);
    EXPECT_EQ(SampleValue(Page(), "tavimoor_slots_in_use"), 0);
    EXPECT_TRUE(Rows().empty());
    ASSERT_EQ(m_log.size(), 1);
    EXPECT_TRUE(m_log[0].contains(QLatin1String("Auto Delete"))) << m_log[0].toStdString();

    // The flag given to StartRun goes to Restore only, so the setting is switched on too before a
    // device connects and is lost.
    ASSERT_TRUE(WriteSettingNumber(Setting::AutoDelete, 1));
    CTestPeer peer;
    ASSERT_TRUE(peer.Connect(m_pCore->GetListenResult().wPort));
    ASSERT_TRUE(peer.WaitForBytes(8));
    peer.Send(MakeDeviceInfoFrame(5, "Dev-5", "G", 4));
    // The row must be seen before the peer closes; otherwise the wait for an empty table could
    // pass before the device was ever stored.
    ASSERT_TRUE(WaitUntil([&] { return Rows().size() == 1; }));
    peer.Close();
    ASSERT_TRUE(WaitUntil([&] { return Rows().empty(); }));
    // The setting is not part of the fixture, so it is put back here for the tests that follow.
    WriteSettingNumber(Setting::AutoDelete, 0);
}

TEST_F(CRegistryKeeperTest, ADeviceConnectedAtTheEndIsKeptWithItsLastSeenTime)
{
    StartRun(kSlotCount, false);
    CTestPeer peer;
    ASSERT_TRUE(peer.Connect(m_pCore->GetListenResult().wPort));
    ASSERT_TRUE(peer.WaitForBytes(8));
    peer.Send(MakeDeviceInfoFrame(7, "Dev-7", "G", 4));
    ASSERT_TRUE(WaitUntil([&] { return SampleValue(Page(), Up(7)) == 1; }));
    const double lastSeen = SampleValue(Page(), "tavimoor_device_last_seen_timestamp_seconds{mac=\"" + Mac(7) + "\"}");
    EndRun();

    StartRun(kSlotCount, false);
    const QByteArray page = Page();
    EXPECT_EQ(SampleValue(page, Up(7)), 0);
    // In seconds. The device may be heard again between the page read and the save in EndRun,
    // hence the tolerance.
    EXPECT_NEAR(SampleValue(page, "tavimoor_device_last_seen_timestamp_seconds{mac=\"" + Mac(7) + "\"}"), lastSeen,
                1.5);
    EXPECT_TRUE(page.contains("name=\"Dev-7\""));
}

TEST_F(CRegistryKeeperTest, EventsPastTheRetentionGoAtStart)
{
    constexpr qint64 kDayMs = 24LL * 3600 * 1000;
    struct Case {
        std::uint32_t nDays; // 0: the default
        std::vector<int> keptAgesDays;
    };
    // The case with 0 must stay first: it writes no setting, while a value written by a later case
    // would still be in force.
    const Case cases[] = {
        {0, {1, 29}}, // 30 days by default
        {7, {1}},
        {36501, {1, 29}}, // out of range: the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nDays);
        // Each case starts without the events of the one before; EndRun has already closed the
        // file.
        QFile::remove(Path());
        if (c.nDays) {
            ASSERT_TRUE(WriteEventRetentionDays(c.nDays));
        }
        {
            CDeviceStore store;
            QString error;
            ASSERT_TRUE(store.Open(Path(), error)) << error.toStdString();
            // 29 and 31 days lie just on either side of the 30 day default.
            for (int nAge : {1, 29, 31, 400}) {
                StoredEvent event;
                event.kind = "lost";
                event.timeMs = m_nNowMs - nAge * kDayMs;
                store.AddEvent(event);
            }
        }
        StartRun(kSlotCount, false);
        std::vector<StoredEvent> events;
        QString error;
        m_pStore->Flush();
        ASSERT_TRUE(m_pStore->QueryEvents({0, m_nNowMs, 100, true}, events, error)) << error.toStdString();
        std::vector<int> ages;
        for (const StoredEvent& event : events)
            ages.push_back(int((m_nNowMs - event.timeMs) / kDayMs));
        EXPECT_EQ(ages, c.keptAgesDays);
        EndRun();
    }
}

} // namespace
