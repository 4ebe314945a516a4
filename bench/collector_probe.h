// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Measuring a collector that runs in a process of its own: its CPU time
// and memory from /proc, and timed blocking scrapes over loopback.

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtGlobal>
#include <memory>
#include <vector>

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
// (NMS_DEVSIM_PROGRAM) of nDevices with nPorts each connected to it, its
// table sized for them and its registry in a temporary folder; all are
// stopped at the end, the fleet first. One simulator plays at most 1,024
// devices, so a larger fleet runs several, each with its own seed (part of
// its MACs, counted from nFirstSeed).
class CLoadedCollector {
public:
    ~CLoadedCollector();
    // False when the collector did not start or the fleet did not report
    // every port within two minutes. extraArgs go to the collector.
    bool Start(const QString& collector, const QString& devsim, int nDevices, int nPorts,
               const QStringList& extraArgs = {}, int nFirstSeed = 1);
    quint16 MetricsPort() const { return m_wMetricsPort; }
    qint64 Pid() const { return m_collector.processId(); }

private:
    QTemporaryDir m_state;
    QProcess m_collector;
    std::vector<std::unique_ptr<QProcess>> m_fleet;
    quint16 m_wMetricsPort = 0;
};
