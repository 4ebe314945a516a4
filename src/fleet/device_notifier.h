// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tells the desktop when devices are lost or come back, never more often
// than once a gap (a second): what happens meanwhile is gathered into one
// notice that counts devices, not events, and names their groups ("3
// devices lost in Plant-A, Office"). The first notice waits a short moment
// too, so a switch that drops a whole fleet gives one notice. While a burst
// goes on each notice replaces the one before. Refused connections get a
// notice of their own at most once a refusal gap (a minute).

#include "devlink/device_events.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

struct NoticeTimings {
    int nGatherMs = 250;
    int nMinGapMs = 1000;
    // A notice this soon after the previous one replaces it.
    int nBurstMs = 30000;
    int nRefusalGapMs = 60000;
    // A steady clock in milliseconds for the gap; empty: the system's.
    std::function<qint64()> nowMs;
};

// One notice; the texts are plain (each outlet escapes them for itself).
struct DeviceNotice {
    QString strTitle;
    QString strText;
    bool bReplacesPrevious = false;
};

// What a gathered device's notice tells: its last state in the burst.
struct NoticeDevice {
    bool bLost = false;
    QByteArray name;
    QByteArray group;
    QByteArray ip;
    qint64 nAwayMs = -1; // for a return: how long it was away, -1 unknown
};

class CDeviceNotifier final : public QObject {
    Q_OBJECT
public:
    using Show = std::function<void(const DeviceNotice& notice)>;

    CDeviceNotifier(Show show, std::function<bool()> enabled, NoticeTimings timings = {}, QObject* pParent = nullptr);

    // Lost, Returned and Refused events make notices; others are ignored.
    void OnDeviceEvent(const DeviceEvent& event);

    // The text of one notice for the gathered devices, in the order they
    // were first gathered.
    static QString NoticeText(const std::vector<NoticeDevice>& devices);
    // How long the gathered events wait for their notice; -1 when none waits.
    int PendingWaitMs() const { return m_timer.isActive() ? m_timer.interval() : -1; }

private:
    void Flush();
    void OnRefused(const DeviceEvent& event);
    void FlushRefusals();
    void Emit(const QString& strText, bool bReplaces);

    Show m_show;
    std::function<bool()> m_enabled;
    NoticeTimings m_timings;
    QTimer m_timer;
    // When the last notice was shown, on the timings' clock; -1: never.
    qint64 m_nShownAtMs = -1;
    // The devices of this burst by MAC, and the order they came in.
    QHash<QByteArray, NoticeDevice> m_devices;
    std::vector<QByteArray> m_order;
    QTimer m_refusalTimer;
    int m_nRefusals = 0;
    DeviceEvent m_lastRefusal;
};
