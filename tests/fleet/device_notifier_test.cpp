// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notices of lost and returning devices: one at a time, at most one
// per gap, a burst told as one notice that counts and names devices; and
// the notices of refused connections, at most one per refusal gap.

#include "fleet/device_notifier.h"
#include "support/event_wait.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Feeds device events to the notifier and checks the notices it hands to a callback: the text,
// whether a notice replaces the one before, and the time between them. A lost or returned device
// does not show at once but joins those waiting until the gathering time, or what is left of the
// gap, has run out. Refusals take a way of their own: the first is shown immediately and later
// ones are counted until their gap ends. The fixture measures real time with short timings, while
// the last test moves a clock by hand.
struct Shown {
    QString text;
    bool bReplaces;
    qint64 atMs;
};

DeviceEvent Event(DeviceEventKind kind, int n, const char* szGroup = "")
{
    DeviceEvent event;
    event.kind = kind;
    event.time = QDateTime::currentDateTime();
    event.mac = "00-90-e8-00-00-" + QByteArray::number(n, 16).rightJustified(2, '0');
    event.name = "Dev" + QByteArray::number(n);
    event.group = szGroup;
    event.ip = "10.0.0." + QByteArray::number(n);
    return event;
}

class CDeviceNotifierTest : public ::testing::Test {
protected:
    // The notice callback reads this clock, and elapsed() means nothing before start().
    void SetUp() override { m_clock.start(); }

    QElapsedTimer m_clock;
    std::vector<Shown> m_shown;
    bool m_bEnabled = true;
    // Declared last, since its callbacks use the members above. The enabled state is asked for
    // through a callback, so a test can switch it midway. Of the timings, 50 ms is the gathering
    // time, 400 ms the gap between notices and 300 ms the gap between refusals.
    CDeviceNotifier m_notifier{[this](const DeviceNotice& notice) {
                                   m_shown.push_back({notice.strText, notice.bReplacesPrevious, m_clock.elapsed()});
                               },
                               [this] { return m_bEnabled; }, NoticeTimings{50, 400, 30000, 300, {}}};
};

TEST_F(CDeviceNotifierTest, ABurstIsOneNoticeAndNoticesKeepTheirGap)
{
    // All twelve arrive before the event loop runs again, so no timer can fire among them and they
    // share one notice.
    for (int i = 1; i <= 12; ++i)
        m_notifier.OnDeviceEvent(Event(DeviceEventKind::Lost, i));
    m_notifier.OnDeviceEvent(Event(DeviceEventKind::Updated, 1)); // no notice
    ASSERT_TRUE(WaitUntil([&] { return !m_shown.empty(); }));
    // Gives a surplus second notice its chance to appear before the count is checked.
    DrainEvents();
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, QStringLiteral("12 devices lost"));
    EXPECT_FALSE(m_shown[0].bReplaces);

    m_notifier.OnDeviceEvent(Event(DeviceEventKind::Returned, 3));
    m_notifier.OnDeviceEvent(Event(DeviceEventKind::Lost, 4));
    ASSERT_TRUE(WaitUntil([&] { return m_shown.size() == 2; }));
    // The twelve told before are not counted again. Losses come first in the text although the
    // return was reported first.
    EXPECT_EQ(m_shown[1].text, QStringLiteral("1 device lost; 1 device back"));
    // The 5 ms allow for small differences between the notifier's timer and the fixture's clock.
    EXPECT_GE(m_shown[1].atMs - m_shown[0].atMs, 400 - 5);
    // The burst goes on: the notice takes the place of the one before.
    EXPECT_TRUE(m_shown[1].bReplaces);

    m_notifier.OnDeviceEvent(Event(DeviceEventKind::Returned, 5));
    ASSERT_TRUE(WaitUntil([&] { return m_shown.size() == 3; }));
    EXPECT_EQ(m_shown[2].text, QStringLiteral("Device back: Dev5 (10.0.0.5)"));
    EXPECT_GE(m_shown[2].atMs - m_shown[1].atMs, 400 - 5);
}

TEST_F(CDeviceNotifierTest, FlappingDevicesCountOnceByTheirLastState)
{
    // 100 devices of two groups go down and up again, 30 of them stay down.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i) {
            const char* szGroup = i % 2 ? "Office" : "Plant-A";
            m_notifier.OnDeviceEvent(Event(DeviceEventKind::Lost, i, szGroup));
            // Rounds 0 and 1 bring every device back; round 2 leaves out devices 0 to 29. The last
            // state is thus lost for 30 and back for 70, whereas counting events would give 300
            // losses and 270 returns.
            if (round < 2 || i >= 30)
                m_notifier.OnDeviceEvent(Event(DeviceEventKind::Returned, i, szGroup));
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return !m_shown.empty(); }));
    DrainEvents();
    ASSERT_EQ(m_shown.size(), 1u);
    // Groups are named in the order they first turn up, not by alphabet: device 0 is in Plant-A
    // and device 1 in Office.
    EXPECT_EQ(m_shown[0].text,
              QStringLiteral("30 devices lost in Plant-A, Office; 70 devices back in Plant-A, Office"));
}

TEST(DeviceNotifierText, NamesDevicesGroupsAndTimeAway)
{
    // An nAwayMs of -1 means that the time away is not known; the text then gives the address
    // instead.
    const auto device = [](bool bLost, const char* szName, const char* szGroup, qint64 nAwayMs = -1) {
        return NoticeDevice{bLost, szName, szGroup, "10.0.0.9", nAwayMs};
    };
    // 37'400 ms is told as 37 s, and longer absences in hours and minutes. A group shared by
    // several devices is named once, and after three names the rest are counted: five groups give
    // "and 2 more groups".
    const std::pair<std::vector<NoticeDevice>, const char*> cases[] = {
        {{device(true, "Press", "Plant-A")}, "Device lost: Press (10.0.0.9)"},
        {{device(false, "DS-Office-029", "Office", 37'400)}, "DS-Office-029 back after 37 s"},
        {{device(false, "Kiln", "Yard", 2 * 3600'000 + 5 * 60'000)}, "Kiln back after 2 h 5 min"},
        {{device(false, "Press", "Plant-A")}, "Device back: Press (10.0.0.9)"},
        {{device(true, "A", "Plant-A"), device(true, "B", "Office"), device(true, "C", "Plant-A")},
         "3 devices lost in Plant-A, Office"},
        {{device(true, "A", "G1"), device(true, "B", "G2"), device(true, "C", "G3"), device(true, "D", "G4"),
          device(true, "E", "G5")},
         "5 devices lost in G1, G2, G3 and 2 more groups"},
    };
    for (const auto& [devices, szExpected] : cases)
        EXPECT_EQ(CDeviceNotifier::NoticeText(devices), QString::fromLatin1(szExpected)) << szExpected;
}

TEST_F(CDeviceNotifierTest, RefusalsAreToldAtMostOnceAGap)
{
    DeviceEvent refused;
    refused.kind = DeviceEventKind::Refused;
    refused.refusal = RefusalReason::Full;
    for (int i = 1; i <= 3; ++i) {
        refused.peer = QStringLiteral("10.9.0.%1:5000").arg(i);
        m_notifier.OnDeviceEvent(refused);
    }
    // Checked without running the event loop: the first refusal must be shown within the call
    // itself.
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text,
              QStringLiteral("Connection from 10.9.0.1:5000 refused: every slot holds a connected device"));
    // The two refused meanwhile are told together once the gap is over.
    ASSERT_TRUE(WaitUntil([&] { return m_shown.size() == 2; }));
    EXPECT_GE(m_shown[1].atMs - m_shown[0].atMs, 300 - 5);
    // Refusals 2 and 3 were held back; the text takes its address from the last of them.
    EXPECT_EQ(
        m_shown[1].text,
        QStringLiteral("2 connections refused, the last from 10.9.0.3:5000: every slot holds a connected device"));
    DrainEvents();
    EXPECT_EQ(m_shown.size(), 2u);
}

TEST_F(CDeviceNotifierTest, NoNoticeWhileTurnedOff)
{
    m_bEnabled = false;
    m_notifier.OnDeviceEvent(Event(DeviceEventKind::Lost, 1));
    DrainEvents();
    EXPECT_TRUE(m_shown.empty());
    // The next notice tells only of the device lost after the notices came
    // back on: the first loss was neither shown nor kept for later.
    m_bEnabled = true;
    m_notifier.OnDeviceEvent(Event(DeviceEventKind::Lost, 2));
    ASSERT_TRUE(WaitUntil([&] { return !m_shown.empty(); }));
    // Had the first loss been kept, this would read "2 devices lost".
    EXPECT_EQ(m_shown[0].text, QStringLiteral("Device lost: Dev2 (10.0.0.2)"));
}

} // namespace

namespace {

// The gap is measured on the clock the notifier is given.
TEST(DeviceNotifierClock, TheGapFollowsTheClockItIsGiven)
{
    // The notifier reads this variable through its clock callback, so the gap moves only when the
    // test changes it, while the timers still run in real time.
    qint64 nNowMs = 1000;
    std::vector<QString> shown;
    // The empty second argument leaves out the enabled callback, and notices are shown all the
    // same.
    CDeviceNotifier notifier([&](const DeviceNotice& notice) { shown.push_back(notice.strText); }, {},
                             NoticeTimings{20, 400, 30000, 60000, [&] { return nNowMs; }});
    DeviceEvent lost;
    lost.kind = DeviceEventKind::Lost;
    lost.name = "Dev1";
    lost.ip = "10.0.0.1";
    notifier.OnDeviceEvent(lost);
    EXPECT_EQ(notifier.PendingWaitMs(), 20) << "the first notice only gathers";
    ASSERT_TRUE(WaitUntil([&] { return !shown.empty(); }));
    struct Step {
        qint64 nLaterMs; // since the notice was shown
        int nWaitMs;
    };
    // The wait is what is left of the 400 ms gap, but at least the 20 ms of gathering. After 150
    // ms, 250 are left; after 390 only 10 are, so 20 holds; after 5000 the gap is long over.
    for (const Step& step : {Step{0, 400}, Step{150, 250}, Step{390, 20}, Step{5000, 20}}) {
        // The clock stood still while the last notice was awaited, so its reading is still the
        // time that notice was shown.
        const qint64 nShownAt = nNowMs;
        nNowMs = nShownAt + step.nLaterMs;
        notifier.OnDeviceEvent(lost);
        EXPECT_EQ(notifier.PendingWaitMs(), step.nWaitMs) << step.nLaterMs;
        const std::size_t nBefore = shown.size();
        ASSERT_TRUE(WaitUntil([&] { return shown.size() > nBefore; }, 5000));
    }
}

} // namespace
