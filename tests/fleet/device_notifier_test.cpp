// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notices of lost and returning devices: one at a time, at most one
// per gap, a burst told as one notice.

#include "fleet/device_notifier.h"
#include "support/event_wait.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

struct Shown {
    QString text;
    qint64 atMs;
};

class DeviceNotifierTest : public ::testing::Test {
protected:
    DeviceEvent Event(DeviceEventKind kind, int n)
    {
        DeviceEvent event;
        event.kind = kind;
        event.name = "Dev" + QByteArray::number(n);
        event.ip = "10.0.0." + QByteArray::number(n);
        return event;
    }
    void SetUp() override { m_clock.start(); }

    QElapsedTimer m_clock;
    std::vector<Shown> m_shown;
    bool m_bEnabled = true;
    CDeviceNotifier m_notifier{[this](const QString&, const QString& text) { m_shown.push_back({text, m_clock.elapsed()}); },
                               [this] { return m_bEnabled; }, NoticeTimings{50, 400, {}}};
};

TEST_F(DeviceNotifierTest, ABurstIsOneNoticeAndNoticesKeepTheirGap)
{
    for (int i = 1; i <= 12; ++i)
        m_notifier.OnDeviceEvent(Event(DeviceEventKind::Lost, i));
    m_notifier.OnDeviceEvent(Event(DeviceEventKind::Updated, 1)); // no notice
    ASSERT_TRUE(WaitUntil([&] { return !m_shown.empty(); }));
    DrainEvents();
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].text, QStringLiteral("12 devices lost"));

    m_notifier.OnDeviceEvent(Event(DeviceEventKind::Returned, 3));
    m_notifier.OnDeviceEvent(Event(DeviceEventKind::Lost, 4));
    ASSERT_TRUE(WaitUntil([&] { return m_shown.size() == 2; }));
    EXPECT_EQ(m_shown[1].text, QStringLiteral("1 device lost, 1 device back"));
    EXPECT_GE(m_shown[1].atMs - m_shown[0].atMs, 400 - 5);

    m_notifier.OnDeviceEvent(Event(DeviceEventKind::Returned, 5));
    ASSERT_TRUE(WaitUntil([&] { return m_shown.size() == 3; }));
    EXPECT_EQ(m_shown[2].text, QStringLiteral("Device back: Dev5 (10.0.0.5)"));
    EXPECT_GE(m_shown[2].atMs - m_shown[1].atMs, 400 - 5);
}

TEST_F(DeviceNotifierTest, NoNoticeWhileTurnedOff)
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
    EXPECT_EQ(m_shown[0].text, QStringLiteral("Device lost: Dev2 (10.0.0.2)"));
}

} // namespace

namespace {

// The gap is measured on the clock the notifier is given.
TEST(DeviceNotifierClock, TheGapFollowsTheClockItIsGiven)
{
    qint64 nNowMs = 1000;
    std::vector<QString> shown;
    CDeviceNotifier notifier([&](const QString&, const QString& text) { shown.push_back(text); }, {},
                             NoticeTimings{20, 400, [&] { return nNowMs; }});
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
    for (const Step& step : {Step{0, 400}, Step{150, 250}, Step{390, 20}, Step{5000, 20}}) {
        const qint64 nShownAt = nNowMs;
        nNowMs = nShownAt + step.nLaterMs;
        notifier.OnDeviceEvent(lost);
        EXPECT_EQ(notifier.PendingWaitMs(), step.nWaitMs) << step.nLaterMs;
        const std::size_t nBefore = shown.size();
        ASSERT_TRUE(WaitUntil([&] { return shown.size() > nBefore; }, 5000));
    }
}

} // namespace
