// SPDX-License-Identifier: GPL-3.0-or-later
// The device store on real files: what is written comes back after a
// reopen, byte for byte; event queries by time range; forgetting and
// pruning; writes queued and committed together; a failing write keeps its
// rows and is reported once.

#include "store/device_store.h"

#include "support/event_wait.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

namespace {

// Exercises the device store against SQLite files in a temporary folder. Device and Event build
// rows that differ by their number, the store queues and writes them, and CReader looks at the
// same file through a connection of its own to see what has really been committed. The failure
// tests also use that reader to rename the event table away and back, which makes writes fail and
// then work again while the store stays open.
RegistryDevice Device(int n, bool bConnected)
{
    RegistryDevice device;
    // Two hexadecimal digits, so 10 becomes 0a and numbers 0 to 255 each give a distinct MAC of
    // the usual length.
    device.mac = QByteArray("00-90-e8-00-00-") + QByteArray::number(n, 16).rightJustified(2, '0');
    // The length of 7 keeps the NUL, a byte that is not valid UTF-8 and both kinds of quote, which
    // would break a name that was pasted into SQL or treated as text.
    device.name = QByteArray("Dev\0\xFF\"'", 7) + QByteArray::number(n);
    device.group = "Plant-A";
    device.location = "";
    device.ip = "10.0.0." + QByteArray::number(n);
    device.nPortCount = 4;
    // Too large for a signed 32-bit column value, so a narrowing on the way to the file or back
    // would show.
    device.dwStartingTime = 4000000000u;
    device.bConnected = bConnected;
    device.lastSeenMs = 1766080000123 + n;
    // Zero stands for a device that is connected and so has not been lost.
    device.lostSinceMs = bConnected ? 0 : 1766080000999;
    return device;
}

StoredEvent Event(qint64 timeMs, const char* kind, int n)
{
    StoredEvent event;
    event.timeMs = timeMs;
    event.kind = kind;
    // MAC and name come from the device with the same number, so an event can be matched to its
    // device.
    event.mac = Device(n, true).mac;
    event.name = Device(n, true).name;
    event.group = "G";
    event.ip = "10.0.0.1";
    event.peer = QStringLiteral("[fd00::1]:5000");
    event.detail = "access";
    return event;
}

void ExpectSame(const RegistryDevice& a, const RegistryDevice& b)
{
    EXPECT_EQ(a.mac, b.mac);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.group, b.group);
    EXPECT_EQ(a.location, b.location);
    EXPECT_EQ(a.ip, b.ip);
    EXPECT_EQ(a.nPortCount, b.nPortCount);
    EXPECT_EQ(a.dwStartingTime, b.dwStartingTime);
    EXPECT_EQ(a.bConnected, b.bConnected);
    EXPECT_EQ(a.lastSeenMs, b.lastSeenMs);
    EXPECT_EQ(a.lostSinceMs, b.lostSinceMs);
}

// A second connection to the file, as another reader would see it.
class CReader {
public:
    explicit CReader(const QString& path)
    {
        // The connection needs a name of its own to stay apart from the others in the process. The
        // name is fixed, so only one CReader may exist at a time.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
    }
    ~CReader()
    {
        // The handle is a temporary that is gone by the end of this statement; removeDatabase must
        // not find one still in use.
        QSqlDatabase::database(kName).close();
        QSqlDatabase::removeDatabase(kName);
    }
    QVariant Value(const QString& sql)
    {
        // The query ends with the call, so no unfinished read keeps an old snapshot of the file or
        // holds a lock. Only the first column of the first row is returned, and a null QVariant
        // when there are no rows.
        QSqlQuery query(QSqlDatabase::database(kName));
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
        return query.next() ? query.value(0) : QVariant();
    }
    bool Exec(const QString& sql) { return QSqlQuery(QSqlDatabase::database(kName)).exec(sql); }

private:
    static inline const QString kName = QStringLiteral("test-reader");
};

class CDeviceStoreTest : public ::testing::Test {
protected:
    // The two folders do not exist in the fresh temporary folder, so Open has to create them.
    QString Path() const { return m_dir.filePath(QStringLiteral("state/tavimoor/devices.sqlite")); }
    QTemporaryDir m_dir;
};

TEST_F(CDeviceStoreTest, DevicesAndEventsComeBackAfterAReopen)
{
    {
        CDeviceStore store;
        QString error;
        ASSERT_TRUE(store.Open(Path(), error)) << error.toStdString();
        store.SaveDevice(Device(1, true));
        store.SaveDevice(Device(2, false));
        store.SaveDevice(Device(3, true));
        RegistryDevice later = Device(1, false);
        later.name = "Renamed";
        store.SaveDevice(later); // the latest state of a MAC wins
        store.ForgetDevice(Device(3, true).mac);
        // Gives times 1000, 1010, 1020, 1030 and 1040, with "connected" for even k and "lost" for
        // odd k.
        for (int k = 0; k < 5; ++k)
            store.AddEvent(Event(1000 + k * 10, k % 2 ? "lost" : "connected", k));
        // The folder that holds the file must not be readable by other users.
        EXPECT_EQ(QFileInfo(QFileInfo(Path()).path()).permissions() & QFile::ReadOther, 0);
    } // closing writes what is queued

    CDeviceStore store;
    QString error;
    ASSERT_TRUE(store.Open(Path(), error)) << error.toStdString();
    std::vector<RegistryDevice> devices;
    ASSERT_TRUE(store.LoadDevices(devices, error)) << error.toStdString();
    // Device 3 was saved and then forgotten before the reopen, so only 1 and 2 are left.
    ASSERT_EQ(devices.size(), 2u);
    RegistryDevice first = Device(1, false);
    first.name = "Renamed";
    ExpectSame(devices[0], first);
    ExpectSame(devices[1], Device(2, false));

    struct Case {
        EventQuery query;
        std::vector<qint64> times;
    };
    // The fields are from, to, the most rows to return, and newest first. In the third case the
    // limit of 2 applies after the ordering, so the five events give 1040 and 1030 and not the two
    // oldest in reverse.
    const Case cases[] = {
        {{0, 5000, 100, false}, {1000, 1010, 1020, 1030, 1040}},
        {{1010, 1030, 100, false}, {1010, 1020}}, // from included, to not
        {{0, 5000, 2, true}, {1040, 1030}},
        {{2000, 3000, 100, true}, {}},
    };
    for (const Case& c : cases) {
        std::vector<StoredEvent> events;
        ASSERT_TRUE(store.QueryEvents(c.query, events, error)) << error.toStdString();
        std::vector<qint64> times;
        for (const StoredEvent& event : events)
            times.push_back(event.timeMs);
        EXPECT_EQ(times, c.times) << c.query.fromMs << ".." << c.query.toMs;
    }
    std::vector<StoredEvent> events;
    // As the end is not included, this range covers the single millisecond 1020.
    ASSERT_TRUE(store.QueryEvents({1020, 1021, 10, true}, events, error));
    ASSERT_EQ(events.size(), 1u);
    const StoredEvent expected = Event(1020, "connected", 2);
    EXPECT_EQ(events[0].kind, expected.kind);
    EXPECT_EQ(events[0].mac, expected.mac);
    EXPECT_EQ(events[0].name, expected.name);
    EXPECT_EQ(events[0].peer, expected.peer);
    EXPECT_EQ(events[0].detail, expected.detail);

    // Retention: older events go with the next write.
    store.PruneEventsBefore(1030);
    // Nothing is flushed in between, so the query itself has to reflect the pruning. The event at
    // exactly 1030 stays, which leaves 1030 and 1040.
    ASSERT_TRUE(store.QueryEvents({0, 5000, 100, false}, events, error));
    EXPECT_EQ(events.size(), 2u);

    // Opened while the store still has the file open, so the two connections have to get along.
    CReader reader(Path());
    EXPECT_EQ(reader.Value(QStringLiteral("PRAGMA user_version")).toInt(), 1);
    EXPECT_EQ(reader.Value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
}

TEST_F(CDeviceStoreTest, AFleetThatReconnectsAtOnceIsWrittenInOneCommit)
{
    CDeviceStore store(50);
    QString error;
    ASSERT_TRUE(store.Open(Path(), error)) << error.toStdString();
    CReader reader(Path());
    // All 256 MACs differ, so no save replaces an earlier one and the queue holds 256 devices and
    // 256 events. The loop does not return to the event loop in between.
    for (int i = 0; i < 256; ++i) {
        store.SaveDevice(Device(i, true));
        store.AddEvent(Event(1000 + i, "returned", i));
    }
    EXPECT_EQ(store.QueuedCount(), 512);
    // Nothing is written while the burst lasts; then all of it at once.
    EXPECT_EQ(reader.Value(QStringLiteral("SELECT count(*) FROM device")).toInt(), 0);
    // Taken before the wait and from the same reader, because data_version values can only be
    // compared within one connection.
    const QVariant before = reader.Value(QStringLiteral("PRAGMA data_version"));
    ASSERT_TRUE(WaitUntil([&] { return store.QueuedCount() == 0; }));
    EXPECT_EQ(reader.Value(QStringLiteral("SELECT count(*) FROM device")).toInt(), 256);
    EXPECT_EQ(reader.Value(QStringLiteral("SELECT count(*) FROM device_event")).toInt(), 256);
    // data_version moves once per commit of another connection.
    EXPECT_EQ(reader.Value(QStringLiteral("PRAGMA data_version")).toInt(), before.toInt() + 1);
}

TEST_F(CDeviceStoreTest, AFailedWriteKeepsItsRowsAndIsReportedOnceUntilItWorksAgain)
{
    CDeviceStore store(10);
    QString error;
    ASSERT_TRUE(store.Open(Path(), error)) << error.toStdString();
    QStringList failed;
    int nRecovered = 0;
    QObject::connect(&store, &CDeviceStore::WriteFailed, [&](const QString& reason) { failed << reason; });
    QObject::connect(&store, &CDeviceStore::WriteRecovered, [&] { ++nRecovered; });
    CReader reader(Path());
    // With its table gone the event insert fails, while the device table is still there to be
    // written. That tells a rolled back transaction from one that is half done.
    ASSERT_TRUE(reader.Exec(QStringLiteral("ALTER TABLE device_event RENAME TO moved")));

    store.SaveDevice(Device(1, true));
    store.AddEvent(Event(1000, "connected", 1));
    EXPECT_FALSE(store.Flush());
    // The second failure comes with a new event queued, and still must not cause a second report.
    store.AddEvent(Event(1001, "lost", 1));
    EXPECT_FALSE(store.Flush());
    EXPECT_FALSE(store.IsWriting());
    ASSERT_EQ(failed.count(), 1);
    const QString reason = failed.at(0);
    // The reason has to name both the file and the table, so that a user can tell what failed.
    EXPECT_TRUE(reason.contains(Path())) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QLatin1String("device_event"))) << reason.toStdString();
    // One device and two events: the failed writes removed nothing from the queue.
    EXPECT_EQ(store.QueuedCount(), 3);
    // The device of the failed transaction was not written either.
    EXPECT_EQ(reader.Value(QStringLiteral("SELECT count(*) FROM device")).toInt(), 0);

    ASSERT_TRUE(reader.Exec(QStringLiteral("ALTER TABLE moved RENAME TO device_event")));
    // One flush writes everything kept so far, and the recovery is signalled once, however many
    // writes failed before it.
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(nRecovered, 1);
    EXPECT_EQ(store.QueuedCount(), 0);
    EXPECT_EQ(reader.Value(QStringLiteral("SELECT count(*) FROM device_event")).toInt(), 2);
    EXPECT_EQ(reader.Value(QStringLiteral("SELECT count(*) FROM device")).toInt(), 1);
}

TEST_F(CDeviceStoreTest, EventsQueuedWhileWritesFailAreBounded)
{
    constexpr int kMax = 300;
    // The second argument bounds the events held in the queue.
    CDeviceStore store(10, kMax);
    QString error;
    ASSERT_TRUE(store.Open(Path(), error)) << error.toStdString();
    CReader reader(Path());
    ASSERT_TRUE(reader.Exec(QStringLiteral("ALTER TABLE device_event RENAME TO moved")));
    // Queues 305 events with times 0 to 304. The bound of 300 pushes out the five oldest, 0 to 4,
    // so the smallest time written in the end is 5.
    for (int i = 0; i < kMax + 5; ++i) {
        store.AddEvent(Event(i, "lost", 1));
        // Flushes at 0, 100, 200 and 300 all fail, so rows put back after a failure have to
        // respect the bound and keep their order too.
        if (i % 100 == 0) {
            EXPECT_FALSE(store.Flush());
        }
    }
    EXPECT_EQ(store.QueuedCount(), kMax);
    EXPECT_EQ(store.DroppedEvents(), 5);
    ASSERT_TRUE(reader.Exec(QStringLiteral("ALTER TABLE moved RENAME TO device_event")));
    ASSERT_TRUE(store.Flush());
    // The newest are kept.
    EXPECT_EQ(reader.Value(QStringLiteral("SELECT min(time_ms) FROM device_event")).toInt(), 5);
}

} // namespace
