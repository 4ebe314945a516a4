// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Measuring a collector that runs in a process of its own: its CPU time
// and memory from /proc, and timed blocking scrapes over loopback.

#include <QByteArray>
#include <QtGlobal>

struct ProcessUsage {
    double dCpuSeconds = 0;
    long nRssKiB = 0;
    long nPeakRssKiB = 0;
};
ProcessUsage ReadProcessUsage(qint64 pid);

struct Scrape {
    int nStatus = 0;
    QByteArray body;
    double dMs = 0;
};
// A blocking GET with Connection: close.
Scrape TimedGet(quint16 port, const QByteArray& path, bool gzip);
