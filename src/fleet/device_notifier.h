// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tells the desktop when a device is lost or comes back, never more often
// than once a gap (a second): what happens meanwhile is gathered into one
// notice ("12 devices lost"). The first notice waits a short moment too, so
// a switch that drops a whole fleet gives one notice, not one per device.

#include "devlink/device_events.h"

#include <QObject>
#include <QTimer>
#include <functional>

struct NoticeTimings {
    int nGatherMs = 250;
    int nMinGapMs = 1000;
    // A steady clock in milliseconds for the gap; empty: the system's.
    std::function<qint64()> nowMs;
};

class CDeviceNotifier final : public QObject {
    Q_OBJECT
public:
    using Show = std::function<void(const QString& strTitle, const QString& strText)>;

    CDeviceNotifier(Show show, std::function<bool()> enabled, NoticeTimings timings = {}, QObject* pParent = nullptr);

    // Lost and Returned events make notices; others are ignored.
    void OnDeviceEvent(const DeviceEvent& event);

    // The text of one notice for what was gathered.
    static QString NoticeText(int nLost, int nReturned, const DeviceEvent& onlyEvent);
    // How long the gathered events wait for their notice; -1 when none waits.
    int PendingWaitMs() const { return m_timer.isActive() ? m_timer.interval() : -1; }

private:
    void Flush();

    Show m_show;
    std::function<bool()> m_enabled;
    NoticeTimings m_timings;
    QTimer m_timer;
    // When the last notice was shown, on the timings' clock; -1: never.
    qint64 m_nShownAtMs = -1;
    int m_nLost = 0;
    int m_nReturned = 0;
    DeviceEvent m_onlyEvent;
};
