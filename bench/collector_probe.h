// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Measuring a collector that runs in a process of its own: its CPU time
// and memory from /proc, and timed blocking scrapes over loopback.

#include <QByteArray>
#include <QProcess>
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

// The collector program (NMS_COLLECTOR_PROGRAM) with a tavimoor-devsim fleet
// (NMS_DEVSIM_PROGRAM) of nDevices with nPorts each connected to it; both
// are stopped at the end, the fleet first.
class CLoadedCollector {
public:
    ~CLoadedCollector();
    // False when the collector did not start or the fleet did not report
    // every port within two minutes.
    bool Start(const QString& collector, const QString& devsim, int nDevices, int nPorts);
    quint16 MetricsPort() const { return m_wMetricsPort; }
    qint64 Pid() const { return m_collector.processId(); }

private:
    QProcess m_collector;
    QProcess m_fleet;
    quint16 m_wMetricsPort = 0;
};
