// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The built programs as the collector tests use them: the collector and the
// simulator in processes of their own, HTTP requests on loopback, and
// promtool's check of a metrics page.

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <vector>

QString CollectorProgram();
QString DevsimProgram();

// The collector program, on free ports where the arguments name none (with
// bFreeDevicePort false the device port is left to the settings).
class CCollectorProcess {
public:
    ~CCollectorProcess();
    // Starts it and waits until it says where it listens.
    bool Start(QStringList args = {}, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
               bool bFreeDevicePort = true);
    // The program starts with these RLIMIT_NOFILE limits.
    void SetDescriptorLimits(quint64 nSoft, quint64 nHard);
    QProcess& Process() { return m_process; }
    QByteArray ErrorOutput();
    quint16 DevicePort() const { return m_wDevicePort; }
    quint16 MetricsPort() const { return m_wMetricsPort; }

private:
    QProcess m_process;
    QByteArray m_baStderr;
    quint16 m_wDevicePort = 0;
    quint16 m_wMetricsPort = 0;
};

// A tavimoor-devsim run against a collector, stopped by SIGTERM at the end.
std::unique_ptr<QProcess> StartDevsim(quint16 port, const QStringList& args);
void StopProcess(QProcess& process);

struct HttpReply {
    int nStatus = 0; // 0: no answer
    QByteArray head;
    QByteArray body;
    QByteArray Header(const QByteArray& name) const;
};
// GET on 127.0.0.1 with Connection: close; runs the event loop meanwhile.
HttpReply HttpGet(quint16 port, const QByteArray& path, const QByteArray& extraHeaders = {}, int timeoutMs = 20000);

// The value of the series, written as on its line (`name{labels}`); -1 when
// the page has no such line.
double SampleValue(const QByteArray& page, const QByteArray& series);
int CountLinesStartingWith(const QByteArray& page, const QByteArray& start);

class CCollectorCore;
// The page /metrics would serve for the collector's core now.
QByteArray PageOf(CCollectorCore& core);

struct ToolRun {
    int nExitCode = -1;
    QByteArray output;
};
ToolRun PromtoolCheckMetrics(const QByteArray& page);

// The simulator's "READ nnnn\r" numbers in the Tx records of a run of
// relayed scope records; bWellFormed false when a record is cut short.
std::vector<int> ScopeRequestNumbers(const QByteArray& records, bool& bWellFormed);
