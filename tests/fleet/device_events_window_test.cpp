// SPDX-License-Identifier: GPL-3.0-or-later
// The "Device Events" window: filtering by device, saving what it lists as
// CSV, and the desktop notice on a session bus with a notification service.

#include "fleet/desktop_notice.h"
#include "fleet/device_event_history.h"
#include "fleet/device_events_window.h"
#include "support/event_wait.h"
#include "support/fake_notification_service.h"
#include "support/scripted_prompter.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

DeviceEvent Event(DeviceEventKind kind, const char* name, const char* mac)
{
    DeviceEvent event;
    event.kind = kind;
    event.name = name;
    event.mac = mac;
    event.ip = "10.0.0.1";
    event.time = QDateTime::fromSecsSinceEpoch(1700000000);
    return event;
}

class DeviceEventsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_history.Record(Event(DeviceEventKind::Connected, "Press", "00-90-e8-00-00-01"));
        m_history.Record(Event(DeviceEventKind::Connected, "Drill, \"east\"", "00-90-e8-00-00-02"));
        m_history.Record(Event(DeviceEventKind::Lost, "Press", "00-90-e8-00-00-01"));
        m_window.show();
    }
    QTemporaryDir m_folder;
    DeviceEventHistory m_history;
    CScriptedPrompter m_prompter;
    CDeviceEventsWindow m_window{m_history, m_prompter};
};

TEST_F(DeviceEventsWindowTest, FilterNarrowsTheListAndSaveWritesWhatIsListed)
{
    QTest::keyClicks(m_window.FilterBox(), QStringLiteral("press"));
    EXPECT_EQ(m_window.List()->model()->rowCount(), 2);
    EXPECT_EQ(m_window.List()->model()->index(0, kEventColumnEvent).data().toString(), QStringLiteral("Lost"));

    const QString path = m_folder.filePath(QStringLiteral("events.csv"));
    m_prompter.AnswerSave(path);
    m_window.SaveAsCsv();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    EXPECT_EQ(csv, m_window.ListedCsv());
    EXPECT_EQ(csv.count("\r\n"), 3); // the heading and two events
    EXPECT_TRUE(csv.startsWith("Time,Device,MAC Address,IP Address,Event,Details\r\n"));

    m_window.FilterBox()->clear();
    m_prompter.AnswerSave(path);
    m_window.SaveAsCsv();
    QFile replaced(path);
    ASSERT_TRUE(replaced.open(QIODevice::ReadOnly));
    EXPECT_TRUE(replaced.readAll().contains(",\"Drill, \"\"east\"\"\",")); // the old file was replaced
    m_prompter.AnswerSave(std::nullopt);
    m_window.SaveAsCsv(); // cancelled: nothing written, nothing said
    EXPECT_EQ(m_prompter.TakeMessages(), QStringList());
}

TEST_F(DeviceEventsWindowTest, AFailedSaveSaysWhyAndLeavesNoFile)
{
    const QString path = m_folder.filePath(QStringLiteral("missing/events.csv"));
    m_prompter.AnswerSave(path);
    m_window.SaveAsCsv();
    const QStringList messages = m_prompter.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The device events could not be saved."))) << messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(DesktopNotice, GoesToTheSessionBusServiceWhenThereIsNoTray)
{
    std::vector<QString> statusTexts;
    NoticeOutlets outlets;
    outlets.tray = [](const QString&, const QString&) { return false; };
    outlets.sessionBus = NotifyOnSessionBus;
    outlets.statusBar = [&](const QString& text) { statusTexts.push_back(text); };
    {
        CFakeNotificationService service;
        ASSERT_TRUE(service.IsRunning());
        EXPECT_EQ(ShowNotice(outlets, QStringLiteral("TavimoorNMS"), QStringLiteral("12 devices lost")),
                  QStringLiteral("bus"));
        ASSERT_TRUE(WaitUntil([&] { return !service.Notices().isEmpty(); }));
        EXPECT_EQ(service.Notices(), QStringList{QStringLiteral("TavimoorNMS|12 devices lost")});
    }
    // No service on the bus: only the status bar shows it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    EXPECT_EQ(ShowNotice(outlets, QStringLiteral("TavimoorNMS"), QStringLiteral("Device lost: A")),
              QStringLiteral("status bar"));
    EXPECT_EQ(statusTexts, (std::vector<QString>{"12 devices lost", "Device lost: A"}));
    // No bus named at all: none is started for the notice.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(NotifyOnSessionBus(QStringLiteral("TavimoorNMS"), QStringLiteral("Device lost: A")));
}

} // namespace
