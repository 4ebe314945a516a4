// SPDX-License-Identifier: GPL-3.0-or-later
// The time ranges of the "Device Events" window: older events read back from
// a device store file than the window's history holds, the events recorded
// after a range was read, and a store that cannot be read.

#include "fleet/device_event_history.h"
#include "fleet/device_events_window.h"
#include "store/device_event_record.h"
#include "store/device_store.h"
#include "support/scripted_prompter.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Runs the window over a real store file and a history that holds fewer events than the store, and
// compares the device names it lists with those expected for a range. Events are made by their
// age, counted back from the current time, so that the ages fall on either side of a range's
// cut-off. The fixture puts each event in both places, oldest first, and the lists come back
// newest first. Two tests stand outside the fixture: a window without a store, and the arithmetic
// of a range's start.
DeviceEvent EventAgo(qint64 nAgoMs, const char* name, DeviceEventKind kind = DeviceEventKind::Connected)
{
    DeviceEvent event;
    event.kind = kind;
    event.name = name;
    event.mac = "00-90-e8-00-00-01";
    event.ip = "10.0.0.1";
    event.time = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() - nAgoMs);
    return event;
}

constexpr qint64 kMinute = 60'000;
constexpr qint64 kDay = 86'400'000;

// Reads the names through the model the view itself shows, so the range and the filter are already
// applied and the order is the one on screen, top row first.
QStringList ListedNames(const CDeviceEventsWindow& window)
{
    QStringList names;
    const QAbstractItemModel* pModel = window.List()->model();
    for (int nRow = 0; nRow < pModel->rowCount(); ++nRow)
        names << pModel->index(nRow, kEventColumnDevice).data().toString();
    return names;
}

class CDeviceEventRangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes googletest skip the test body, so no test runs on a store
        // that did not open.
        ASSERT_TRUE(m_folder.isValid());
        QString error;
        ASSERT_TRUE(m_store.Open(m_folder.filePath(QStringLiteral("events.sqlite")), error)) << error.toStdString();
        // The store holds a week and more; the history only the newest.
        for (const DeviceEvent& event : {EventAgo(8 * kDay, "Week-old"), EventAgo(3 * kDay, "Days-old"),
                                         EventAgo(90 * kMinute, "Hours-old"), EventAgo(10 * kMinute, "New")}) {
            // The store and the history get the same event with the same time. "New" ends up in
            // both, yet a range must list it once.
            m_store.AddEvent(*StoredEventOf(event));
            m_history.Record(event);
        }
        m_window.show();
    }
    // Members are destroyed in reverse order: the window uses the history, the prompter and the
    // store, so it stays last, and the folder stays first so that the file outlives the store.
    QTemporaryDir m_folder;
    CDeviceStore m_store;
    // Room for one event: after four records only "New" is left, so other names in a list must
    // have come from the store.
    CDeviceEventHistory m_history{1};
    CScriptedPrompter m_prompter;
    CDeviceEventsWindow m_window{m_history, m_prompter, &m_store};
};

TEST_F(CDeviceEventRangeTest, RangesListTheStoredEventsTheHistoryNoLongerHolds)
{
    EXPECT_EQ(ListedNames(m_window), QStringList{"New"});
    // 10 minutes lie within the hour and 90 do not; 3 days lie within the week and 8 do not.
    // Latest comes last to show that leaving a wide range drops the stored events again.
    const struct {
        EventRange range;
        QStringList names;
    } cases[] = {
        {EventRange::LastHour, {"New"}},
        {EventRange::LastWeek, {"New", "Hours-old", "Days-old"}},
        {EventRange::AllKept, {"New", "Hours-old", "Days-old", "Week-old"}},
        {EventRange::Latest, {"New"}},
    };
    for (const auto& c : cases) {
        // The enum's value serves as the index, so the box must keep its entries in the order of
        // EventRange.
        m_window.RangeBox()->setCurrentIndex(int(c.range));
        EXPECT_EQ(ListedNames(m_window), c.names) << EventRangeText(c.range).toStdString();
    }
    // The filter applies within the range.
    m_window.RangeBox()->setCurrentIndex(int(EventRange::AllKept));
    QTest::keyClicks(m_window.FilterBox(), QStringLiteral("old"));
    EXPECT_EQ(ListedNames(m_window), (QStringList{"Hours-old", "Days-old", "Week-old"}));
    // The label is found by its object name. Its second number counts the range before filtering:
    // "New" lacks "old", so 3 of 4 are listed.
    EXPECT_EQ(m_window.findChild<QLabel*>(QStringLiteral("eventCount"))->text(), QStringLiteral("3 of 4 events"));
}

TEST_F(CDeviceEventRangeTest, ARangeGoesOnWithTheEventsRecordedAfterIt)
{
    m_window.ShowRange(EventRange::LastWeek);
    EXPECT_EQ(m_window.RangeBox()->currentIndex(), int(EventRange::LastWeek));
    // These two go to the history alone, and the second pushes the first out of it. Both must be
    // listed, so the window has to take up each event as it is recorded.
    m_history.Record(EventAgo(0, "New", DeviceEventKind::Lost));
    m_history.Record(EventAgo(0, "Newer"));
    EXPECT_EQ(ListedNames(m_window), (QStringList{"Newer", "New", "New", "Hours-old", "Days-old"}));
    EXPECT_EQ(m_window.List()->model()->index(1, kEventColumnEvent).data().toString(), QStringLiteral("Lost"));
}

TEST_F(CDeviceEventRangeTest, AStoreThatCannotBeReadIsSaidAndTheLatestStayListed)
{
    {
        // A connection name of its own leaves the store's connection alone. Qt wants db and the
        // query gone before removeDatabase, hence the block around them.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("breaker"));
        db.setDatabaseName(m_store.Path());
        ASSERT_TRUE(db.open());
        // Flushed while the table still exists, so that no event waiting to be written meets a
        // missing table.
        ASSERT_TRUE(m_store.Flush());
        QSqlQuery drop(db);
        ASSERT_TRUE(drop.exec(QStringLiteral("DROP TABLE device_event")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("breaker"));
    m_window.ShowRange(EventRange::AllKept);
    EXPECT_EQ(ListedNames(m_window), QStringList{"New"});
    const QString count = m_window.findChild<QLabel*>(QStringLiteral("eventCount"))->text();
    // One label carries both the count and the reason; the count is that of the history's single
    // event.
    EXPECT_TRUE(count.startsWith(QStringLiteral("1 of 1 events; The stored events could not be read: ")))
        << count.toStdString();
    EXPECT_TRUE(count.contains(m_store.Path())) << count.toStdString();
}

TEST_F(CDeviceEventRangeTest, TheRetentionDaysAreTheUsersToChoose)
{
    QSpinBox* pBox = m_window.RetentionBox();
    EXPECT_TRUE(pBox->isVisible());
    QSignalSpy changes(&m_window, &CDeviceEventsWindow::RetentionDaysChanged);
    m_window.SetRetentionDays(30); // what the profile says is shown, not said back
    EXPECT_EQ(pBox->value(), 30);
    EXPECT_EQ(changes.count(), 0);
    pBox->setFocus();
    // The key steps 30 up to 31 and setValue then goes to 0. Each change of the box is told once,
    // so two signals are expected.
    QTest::keyClick(pBox, Qt::Key_Up);
    pBox->setValue(0);
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes[0][0].value<std::uint32_t>(), 31u);
    EXPECT_EQ(changes[1][0].value<std::uint32_t>(), 0u);
    EXPECT_EQ(pBox->text(), QStringLiteral("for ever"));
}

TEST(DeviceEventRange, WithoutAStoreTheRangesListWhatTheHistoryHolds)
{
    CDeviceEventHistory history;
    for (const DeviceEvent& event :
         {EventAgo(3 * kDay, "Days-old"), EventAgo(90 * kMinute, "Hours-old"), EventAgo(kMinute, "New")})
        history.Record(event);
    CScriptedPrompter prompter;
    CDeviceEventsWindow window(history, prompter);
    window.show();
    EXPECT_FALSE(window.RetentionBox()->isVisible()); // nothing is stored
    window.ShowRange(EventRange::LastHour);
    EXPECT_EQ(ListedNames(window), QStringList{"New"});
    window.ShowRange(EventRange::AllKept);
    EXPECT_EQ(ListedNames(window), (QStringList{"New", "Hours-old", "Days-old"}));
}

TEST(DeviceEventRange, TodayStartsAtTheLocalMidnight)
{
    // One "now" serves all the checks, so an hour or a midnight passing during the test cannot
    // part the expected value from the result.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(EventRangeStartMs(EventRange::Today, now));
    EXPECT_EQ(start.date(), now.date());
    EXPECT_EQ(start.time(), QTime(0, 0));
    EXPECT_EQ(EventRangeStartMs(EventRange::AllKept, now), 0);
    EXPECT_EQ(EventRangeStartMs(EventRange::LastHour, now), now.toMSecsSinceEpoch() - 60 * kMinute);
}

} // namespace
