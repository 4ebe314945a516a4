// SPDX-License-Identifier: GPL-3.0-or-later
// The event history: what it lists, newest first, within its capacity; the
// lost times it remembers; the device filter; and its CSV form.

#include "fleet/device_event_filter.h"
#include "fleet/device_event_history.h"
#include "platform/core/table_csv.h"
#include "platform/core/item_roles.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Feeds made-up events into the history and reads them back as a user would see them: from the
// model itself, through the device filter on top of it, and as CSV text written from that filter.
// Record() returns the event as it was listed, whose kind can differ from the one passed in,
// because the history turns a connection after a known loss into a return. Times are offsets from
// one fixed moment, so order and durations are exact and do not depend on the clock.
DeviceEvent Event(DeviceEventKind kind, const char* name, const char* mac, int nSecond = 0)
{
    DeviceEvent event;
    event.kind = kind;
    event.name = name;
    event.mac = mac;
    event.ip = "10.0.0.1";
    event.time = QDateTime::fromSecsSinceEpoch(1700000000 + nSecond);
    return event;
}

// Reads through the general model interface, so the same helper serves the history and the filter,
// each with its own row order and count.
QStringList Column(const QAbstractItemModel& model, int nColumn)
{
    QStringList texts;
    for (int r = 0; r < model.rowCount(); ++r)
        texts << model.index(r, nColumn).data().toString();
    return texts;
}

constexpr const char* kMacA = "00-90-e8-00-00-01";
constexpr const char* kMacB = "00-90-e8-00-00-02";

TEST(DeviceEventHistory, ListsEventsNewestFirstAndKeepsTheLastOnes)
{
    CDeviceEventHistory history(3);
    history.Record(Event(DeviceEventKind::Connected, "A", kMacA, 1));
    // Unlisted kinds must not use up room either: with a capacity of 3, the three listed events of
    // this first round all stay.
    history.Record(Event(DeviceEventKind::Updated, "A", kMacA, 2));     // not listed
    history.Record(Event(DeviceEventKind::ActivePorts, "A", kMacA, 3)); // not listed
    history.Record(Event(DeviceEventKind::Connected, "B", kMacB, 4));
    history.Record(Event(DeviceEventKind::Lost, "A", kMacA, 5));
    EXPECT_EQ(Column(history, kEventColumnEvent), (QStringList{"Lost", "Connected", "Connected"}));
    EXPECT_EQ(Column(history, kEventColumnDevice), (QStringList{"A", "B", "A"}));
    history.Record(Event(DeviceEventKind::Connected, "C", "00-90-e8-00-00-03", 6));
    EXPECT_EQ(Column(history, kEventColumnDevice), (QStringList{"C", "A", "B"})); // the oldest went
    // The table shows local time. The expected text is converted the same way, so the test holds
    // in whatever zone it runs.
    EXPECT_EQ(history.Text(0, kEventColumnTime),
              QDateTime::fromSecsSinceEpoch(1700000006).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    EXPECT_EQ(CDeviceEventHistory::kDefaultCapacity, 10000);
}

TEST(DeviceEventHistory, AFullHistoryNeverCountsMoreThanItsCapacity)
{
    CDeviceEventHistory history(3);
    std::vector<int> counts;
    // The count is taken inside the signal, while Record() is still running. A full history has to
    // remove its oldest row before it inserts; the other way round, a listener would see 4 rows
    // here.
    QObject::connect(&history, &QAbstractItemModel::rowsInserted, [&] { counts.push_back(history.rowCount()); });
    for (int n = 1; n <= 5; ++n)
        history.Record(Event(DeviceEventKind::Connected, "A", kMacA, n));
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3, 3, 3}));
}

TEST(DeviceEventHistory, LossTimesAndADeviceThatComesBackAsNew)
{
    CDeviceEventHistory history;
    history.Record(Event(DeviceEventKind::Connected, "A", kMacA, 1));
    EXPECT_FALSE(history.LostTime(kMacA).isValid());
    history.Record(Event(DeviceEventKind::Lost, "A", kMacA, 2));
    EXPECT_EQ(history.LostTime(kMacA), QDateTime::fromSecsSinceEpoch(1700000002));
    // Its slot was freed ("Auto Delete"): the link sees a new device.
    EXPECT_EQ(history.Record(Event(DeviceEventKind::Connected, "A", kMacA, 3)).kind, DeviceEventKind::Returned);
    // The return uses up the loss time, so a further connection would not be counted as coming
    // back from the same loss.
    EXPECT_FALSE(history.LostTime(kMacA).isValid());
    // Lost at second 2 and back at second 3 gives 1 s. The event has no peer, so the "from" part
    // is left out.
    EXPECT_EQ(history.Text(0, kEventColumnDetails), QStringLiteral("after 1 s"));
    // No loss is known for this MAC, so the kind stays as it was passed.
    EXPECT_EQ(history.Record(Event(DeviceEventKind::Connected, "B", kMacB, 4)).kind, DeviceEventKind::Connected);
    EXPECT_EQ(Column(history, kEventColumnEvent), (QStringList{"Connected", "Returned", "Lost", "Connected"}));

    // Loss times are kept for as many devices as events, the earliest dropped first.
    CDeviceEventHistory small(2);
    // Three different MACs are lost with room for two, so the loss of "1" is forgotten when "3"
    // arrives.
    for (int n = 1; n <= 3; ++n)
        small.Record(Event(DeviceEventKind::Lost, "X", QByteArray::number(n).constData(), n));
    EXPECT_FALSE(small.LostTime("1").isValid());
    EXPECT_TRUE(small.LostTime("2").isValid());
    EXPECT_TRUE(small.LostTime("3").isValid());
}

TEST(DeviceEventHistory, DetailsNameWhatChanged)
{
    DeviceEvent duplicate = Event(DeviceEventKind::DuplicateMac, "A", kMacA);
    duplicate.peer = "10.0.0.9:5001";
    duplicate.earlierPeer = "10.0.0.1:5000";
    DeviceEvent group = Event(DeviceEventKind::GroupChanged, "A", kMacA);
    group.previous = "Lab";
    group.group = "Hall";
    DeviceEvent address = Event(DeviceEventKind::AddressChanged, "A", kMacA);
    address.previous = "10.0.0.1";
    // The new address is taken from the ip field and the old one from previous, so the default
    // address set by Event() has to be replaced here.
    address.ip = "10.0.0.2";
    DeviceEvent demon = Event(DeviceEventKind::DemonStatus, "A", kMacA);
    demon.nPort = 3;
    demon.demonStatus = 2;
    DeviceEvent connected = Event(DeviceEventKind::Connected, "A", kMacA);
    connected.peer = "10.0.0.1:5000";
    DeviceEvent returned = connected;
    returned.kind = DeviceEventKind::Returned;
    // 3725 s is 1 h 2 min 5 s. The expected text stops at the minutes, so the seconds are dropped
    // at this length.
    returned.lostSince = returned.time.addSecs(-3725);
    DeviceEvent evicted = Event(DeviceEventKind::Evicted, "A", kMacA);
    evicted.reason = QStringLiteral("its slot was given to the connection from 10.0.0.7:4711");
    // The event carries the new MAC as its own and the former one in previous, which gives the
    // order old -> new.
    DeviceEvent macChanged = Event(DeviceEventKind::MacChanged, "A", kMacB);
    macChanged.previous = kMacA;
    // A refused connection belongs to no known device, so name and MAC are empty and the text
    // rests on the peer and the refusal reason.
    DeviceEvent refused = Event(DeviceEventKind::Refused, "", "");
    refused.peer = "192.0.2.7:40000";
    refused.refusal = RefusalReason::Full;
    const std::pair<DeviceEvent, const char*> cases[] = {
        {duplicate, "now from 10.0.0.9:5001; the connection from 10.0.0.1:5000 was closed"},
        {group, "Lab -> Hall"},
        {address, "10.0.0.1 -> 10.0.0.2"},
        {demon, "P3 Started"},
        {connected, "from 10.0.0.1:5000"},
        {returned, "from 10.0.0.1:5000, after 1 h 2 min"},
        {evicted, "its slot was given to the connection from 10.0.0.7:4711"},
        {macChanged, "00-90-e8-00-00-01 -> 00-90-e8-00-00-02"},
        {refused, "from 192.0.2.7:40000: every slot holds a connected device"},
    };
    for (const auto& [event, expected] : cases)
        EXPECT_EQ(CDeviceEventHistory::Details(event), QString::fromLatin1(expected));
}

TEST(DeviceEventFilter, KeepsTheEventsOfMatchingDevices)
{
    CDeviceEventHistory history;
    history.Record(Event(DeviceEventKind::Connected, "Press", kMacA));
    DeviceEvent drill = Event(DeviceEventKind::Connected, "Drill", kMacB);
    // A different address from the other device's, so that a match on part of the IP can pick out
    // one of them.
    drill.ip = "192.168.1.7";
    history.Record(drill);
    history.Record(Event(DeviceEventKind::Lost, "Press", kMacA));
    CDeviceEventFilter filter;
    filter.setSourceModel(&history);
    // An empty text lets everything through. Otherwise a part of the name, MAC or IP is enough,
    // upper and lower case are the same, and spaces around the text are ignored. "Lost" finds
    // nothing although such an event is listed, because the event column is not searched.
    const std::pair<const char*, QStringList> cases[] = {
        {"", {"Press", "Drill", "Press"}},
        {"press", {"Press", "Press"}},
        {"00-02", {"Drill"}},
        {"192.168", {"Drill"}},
        {" Drill ", {"Drill"}},
        {"Lost", {}},
    };
    for (const auto& [text, expected] : cases) {
        filter.SetDeviceText(QString::fromLatin1(text));
        EXPECT_EQ(Column(filter, kEventColumnDevice), expected) << text;
    }
    // New events obey the filter that is set.
    filter.SetDeviceText(QStringLiteral("drill"));
    // The first of these two events must appear above the row already shown, and the second must
    // stay hidden, without the filter text being set again.
    history.Record(Event(DeviceEventKind::Lost, "Drill", kMacB));
    history.Record(Event(DeviceEventKind::Returned, "Press", kMacA));
    EXPECT_EQ(Column(filter, kEventColumnEvent), (QStringList{"Lost", "Connected"}));
}

TEST(TableCsv, FieldsAreQuotedOnlyWhenTheyMustBe)
{
    // A comma, a quote, a line feed or a carriage return forces quotes, and quotes inside are
    // doubled. An empty field stays empty instead of becoming a quoted pair.
    const std::pair<QString, QByteArray> fields[] = {
        {QStringLiteral("plain"), "plain"},
        {QStringLiteral("a,b"), "\"a,b\""},
        {QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\""},
        {QStringLiteral("two\nlines"), "\"two\nlines\""},
        {QStringLiteral("cr\rhere"), "\"cr\rhere\""},
        {QString(), ""},
        {QString::fromUtf8("\xC3\xA9tage"), "\xC3\xA9tage"}, // UTF-8
    };
    for (const auto& [text, expected] : fields)
        EXPECT_EQ(CsvField(text), expected) << text.toStdString();

    CDeviceEventHistory history;
    DeviceEvent moved = Event(DeviceEventKind::GroupChanged, "Dev \"1\"", kMacA);
    // The name contains quotes and the new group a comma, so one row takes both quoting rules
    // through the whole export.
    moved.previous = "Lab";
    moved.group = "Hall, East";
    history.Record(moved);
    // The file states the zone of its times: each carries its UTC offset
    // and reads back as the same moment.
    const QString time = history.index(0, kEventColumnTime).data(kExportTextRole).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"))
                    .match(time)
                    .hasMatch())
        << time.toStdString();
    // QDateTime compares moments and not their written form, so a text with a UTC offset equals
    // the original time.
    EXPECT_EQ(QDateTime::fromString(time, Qt::ISODate), moved.time);
    CDeviceEventFilter listed; // as the window saves it
    listed.setSourceModel(&history);
    // Only the two fields that need it are quoted. Both lines end in CR LF, the last one included.
    EXPECT_EQ(TableCsv(listed),
              "Time,Device,MAC Address,IP Address,Event,Details\r\n" + time.toLatin1()
                  + ",\"Dev \"\"1\"\"\",00-90-e8-00-00-01,10.0.0.1,Group changed,\"Lab -> Hall, East\"\r\n");
}

// The collector column is listed, and saved, while some event names a
// collector: this console's own events keep their file as it was.
TEST(DeviceEventFilter, TheCollectorColumnIsThereWhileSomeEventComesFromACollector)
{
    // A capacity of 2 lets the collector's event be pushed out by just two later ones.
    CDeviceEventHistory history(2);
    CDeviceEventFilter filter;
    filter.setSourceModel(&history);
    // Asks the filter anew on each call, because its number of columns changes during the test.
    const auto headings = [&] {
        QStringList texts;
        for (int c = 0; c < filter.columnCount(); ++c)
            texts << filter.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return texts;
    };
    const QStringList local{"Time", "Device", "MAC Address", "IP Address", "Event", "Details"};
    history.Record(Event(DeviceEventKind::Connected, "Own", kMacA, 1));
    EXPECT_EQ(headings(), local);

    DeviceEvent remote = Event(DeviceEventKind::Lost, "Far", kMacB, 2);
    // The line break in the name must not split a table row: the column shows it as a backslash
    // followed by n. Events without a collector show an empty text there.
    remote.strCollector = QStringLiteral("site-north\n3");
    remote.reason = QStringLiteral("collector offline");
    history.Record(remote);
    EXPECT_EQ(headings(), local + QStringList{"Collector"});
    EXPECT_EQ(Column(filter, kEventColumnCollector), (QStringList{"site-north\\n3", ""}));
    EXPECT_TRUE(TableCsv(filter).startsWith("Time,Device,MAC Address,IP Address,Event,Details,Collector\r\n"));
    // The filter by device leaves the column where it is.
    filter.SetDeviceText(QStringLiteral("own"));
    // The text hides the collector's only row, yet the column stays: it depends on the events in
    // the history and not on the rows that pass the filter.
    EXPECT_EQ(headings(), local + QStringList{"Collector"});
    filter.SetDeviceText({});

    // Once the collector's event has aged out of the history, so has the column.
    history.Record(Event(DeviceEventKind::Lost, "Own", kMacA, 3));
    // This third event pushed out the oldest one, the device's own first connection, so the
    // collector's event is still held.
    EXPECT_EQ(headings(), local + QStringList{"Collector"});
    history.Record(Event(DeviceEventKind::Returned, "Own", kMacA, 4));
    // The fourth event pushes the collector's out, and the headings return to the local six.
    EXPECT_EQ(headings(), local);
}

} // namespace
