// SPDX-License-Identifier: GPL-3.0-or-later
// The "Device Events" window: filtering by device, saving what it lists as
// CSV, and the desktop notice on a session bus with a notification service.

#include "fleet/desktop_notice.h"
#include "fleet/device_event_history.h"
#include "fleet/device_events_window.h"
#include "platform/core/table_csv.h"
#include "platform/ui/window_arrangement.h"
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

// Drives the filter and the CSV save through a prompter with scripted answers, then sends notices
// to a notification service that the test runs itself. The window tests start from three recorded
// events and compare the list with the bytes in the file. The notice tests hand a text to the
// outlets or to the bus and wait until the service has it, because delivery goes on after the call
// returns. The last test puts one set of device names through the CSV field, the tray text, the
// menu text and the bus, and compares the form each gives.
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

class CDeviceEventsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // "Press" is recorded twice, so that a filter on it gives two rows whose order can be
        // checked. The other name has a comma and quotes to put the CSV quoting to work.
        m_history.Record(Event(DeviceEventKind::Connected, "Press", "00-90-e8-00-00-01"));
        m_history.Record(Event(DeviceEventKind::Connected, "Drill, \"east\"", "00-90-e8-00-00-02"));
        m_history.Record(Event(DeviceEventKind::Lost, "Press", "00-90-e8-00-00-01"));
        m_window.show();
    }
    QTemporaryDir m_folder;
    CDeviceEventHistory m_history;
    CScriptedPrompter m_prompter;
    // Declared last because it is built on the history and the prompter above and must be
    // destroyed before them.
    CDeviceEventsWindow m_window{m_history, m_prompter};
};

TEST_F(CDeviceEventsWindowTest, FilterNarrowsTheListAndSaveWritesWhatIsListed)
{
    // Typed in lower case against "Press": the filter ignores case.
    QTest::keyClicks(m_window.FilterBox(), QStringLiteral("press"));
    EXPECT_EQ(m_window.List()->model()->rowCount(), 2);
    // All events here carry the same time, so the newest-first order must follow the order of
    // recording.
    EXPECT_EQ(m_window.List()->model()->index(0, kEventColumnEvent).data().toString(), QStringLiteral("Lost"));

    const QString path = m_folder.filePath(QStringLiteral("events.csv"));
    // The answer has to be in place before SaveAsCsv asks for a file name.
    m_prompter.AnswerSave(path);
    m_window.SaveAsCsv();
    QFile file(path);
    // Opened without the Text flag, so the line ends are compared exactly as they were written.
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
    // The comma calls for quotes around the field and each quote inside is doubled. The three
    // quotes at the end are one doubled quote and the closing one.
    EXPECT_TRUE(replaced.readAll().contains(",\"Drill, \"\"east\"\"\",")); // the old file was replaced
    m_prompter.AnswerSave(std::nullopt);
    m_window.SaveAsCsv(); // cancelled: nothing written, nothing said
    // No messages were taken earlier in this test, so the empty list also covers the two saves
    // that went well.
    EXPECT_EQ(m_prompter.TakeMessages(), QStringList());
}

TEST_F(CDeviceEventsWindowTest, AFailedSaveSaysWhyAndLeavesNoFile)
{
    // The folder "missing" does not exist and the save must not create it, so the file cannot be
    // written.
    const QString path = m_folder.filePath(QStringLiteral("missing/events.csv"));
    m_prompter.AnswerSave(path);
    m_window.SaveAsCsv();
    const QStringList messages = m_prompter.TakeMessages();
    // An ASSERT, because messages[0] is read next and must exist.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The device events could not be saved.")))
        << messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

TEST(DesktopNotice, GoesToTheSessionBusServiceWhenThereIsNoTray)
{
    std::vector<QString> statusTexts;
    CSessionBusNotices bus;
    NoticeOutlets outlets;
    // False means that this outlet did not show the notice, and ShowNotice goes on to the next:
    // the bus, then the status bar. It returns the name of the outlet that took the notice.
    outlets.tray = [](const QString&, const QString&) { return false; };
    outlets.sessionBus = [&](const DeviceNotice& notice) { return bus.Notify(notice); };
    outlets.statusBar = [&](const QString& text) { statusTexts.push_back(text); };
    const auto notice = [](const char* szText, bool bReplaces = false) {
        return DeviceNotice{QStringLiteral("TavimoorNMS"), QString::fromLatin1(szText), bReplaces};
    };
    {
        CFakeNotificationService service;
        ASSERT_TRUE(service.IsRunning());
        EXPECT_EQ(ShowNotice(outlets, notice("12 devices lost")), QStringLiteral("bus"));
        // The id comes with the service's reply, after Notify has returned. The next notice needs
        // it to name the one it replaces, so sending without this wait could put up a second
        // notice instead.
        ASSERT_TRUE(WaitUntil([&] { return bus.LastId() != 0; }));
        // The burst goes on: the next notice replaces the first, the one
        // after the burst stands on its own.
        EXPECT_EQ(ShowNotice(outlets, notice("20 devices lost", true)), QStringLiteral("bus"));
        ASSERT_TRUE(WaitUntil([&] { return service.Notices().size() == 2; }));
        EXPECT_EQ(ShowNotice(outlets, notice("Device back: A (10.0.0.1)")), QStringLiteral("bus"));
        ASSERT_TRUE(WaitUntil([&] { return service.Notices().size() == 3; }));
        EXPECT_EQ(service.Notices(), (QStringList{"TavimoorNMS|12 devices lost", "TavimoorNMS|20 devices lost",
                                                  "TavimoorNMS|Device back: A (10.0.0.1)"}));
        // The id each notice asks to replace: 0 asks for a new notice, and the second carries the
        // id the service gave to the first.
        EXPECT_EQ(service.Replaces(), (std::vector<uint>{0, service.Ids()[0], 0}));
    }
    // No service on the bus: only the status bar shows it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    EXPECT_EQ(ShowNotice(outlets, notice("Device lost: A")), QStringLiteral("status bar"));
    EXPECT_EQ(statusTexts.back(), QStringLiteral("Device lost: A"));
    // No bus named at all: none is started for the notice.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // D-Bus can look for a bus socket in this folder when no address is set, so both variables
    // have to go.
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(bus.Notify(notice("Device lost: A")));
}

// Device names come from an unauthenticated port and reach other programs:
// a spreadsheet, the notification service, the tray, the Window menu.
TEST(HostileDeviceName, NeverReachesAnotherProgramAsCode)
{
    // A name with the form expected from each outlet. The csv column holds bytes, as CsvField's
    // result is compared with it directly; the others are read as UTF-8 in the loop.
    struct Case {
        const char* szName;
        QByteArray csv;
        const char* szBusBody;
        const char* szTray;
        const char* szMenu;
    };
    // In CSV, a leading =, +, -, @, tab or carriage return gets an apostrophe and quotes, so that
    // a spreadsheet reads text and not a formula; the tab inside "Dev\tCtrl+Q" changes nothing.
    // The bus body writes markup characters as entities. The tray text swaps <, > and & for
    // look-alike characters. The menu text writes a tab as a visible \t, because a real one would
    // set off what follows as a shortcut.
    const Case cases[] = {
        {"=cmd|calc!A1", "\"'=cmd|calc!A1\"", "Device lost: =cmd|calc!A1", "Device lost: =cmd|calc!A1",
         "&1 =cmd|calc!A1"},
        {"+1+2", "\"'+1+2\"", "Device lost: +1+2", "Device lost: +1+2", "&1 +1+2"},
        {"-2+3", "\"'-2+3\"", "Device lost: -2+3", "Device lost: -2+3", "&1 -2+3"},
        {"@SUM(A1)", "\"'@SUM(A1)\"", "Device lost: @SUM(A1)", "Device lost: @SUM(A1)", "&1 @SUM(A1)"},
        {"\tTab", "\"'\tTab\"", "Device lost: \tTab", "Device lost: \tTab", "&1 \\tTab"},
        {"\rCR", "\"'\rCR\"", "Device lost: \rCR", "Device lost: \rCR", "&1 \\rCR"},
        {"<b>BIG</b>", "<b>BIG</b>", "Device lost: &lt;b&gt;BIG&lt;/b&gt;",
         "Device lost: \u2039b\u203aBIG\u2039/b\u203a", "&1 <b>BIG</b>"},
        {"<a href=\"http://x\">y</a>", "\"<a href=\"\"http://x\"\">y</a>\"",
         "Device lost: &lt;a href=&quot;http://x&quot;&gt;y&lt;/a&gt;",
         "Device lost: \u2039a href=\"http://x\"\u203ay\u2039/a\u203a", "&1 <a href=\"http://x\">y</a>"},
        {"Dev\tCtrl+Q", "Dev\tCtrl+Q", "Device lost: Dev\tCtrl+Q", "Device lost: Dev\tCtrl+Q", "&1 Dev\\tCtrl+Q"},
        {"R&D", "R&D", "Device lost: R&amp;D", "Device lost: R\uff06D", "&1 R&&D"},
    };
    CFakeNotificationService service;
    ASSERT_TRUE(service.IsRunning());
    CSessionBusNotices bus;
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.szName);
        const QString text = QStringLiteral("Device lost: ") + name;
        EXPECT_EQ(CsvField(name), c.csv) << c.szName;
        EXPECT_EQ(TrayNoticeText(text), QString::fromUtf8(c.szTray)) << c.szName;
        // Position 0 is shown as number 1, with & marking the access key. An & in the name is
        // doubled, R&D to R&&D, or Qt would take it for another mark.
        EXPECT_EQ(WindowListText(0, name), QString::fromUtf8(c.szMenu)) << c.szName;
        // The service keeps the notices of earlier names, so only a grown count shows that back()
        // belongs to this one.
        const qsizetype nBefore = service.Notices().size();
        ASSERT_TRUE(bus.Notify(DeviceNotice{QStringLiteral("TavimoorNMS"), text, false}));
        ASSERT_TRUE(WaitUntil([&] { return service.Notices().size() > nBefore; }));
        EXPECT_EQ(service.Notices().back(), QStringLiteral("TavimoorNMS|") + QString::fromUtf8(c.szBusBody))
            << c.szName;
    }
}

} // namespace
