// SPDX-License-Identifier: GPL-3.0-or-later
#include "collector_probe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

#include <algorithm>

// Measures a collector from outside: CPU time and memory come from /proc by process id, response
// times from blocking HTTP requests over loopback. The class starts the collector, reads the ports
// it chose from its error output, points simulators at the device port and scrapes the metrics
// page until every expected port shows up. That scrape uses the same timed request that callers
// can use for measuring. Nothing here needs a running event loop, since each wait blocks.
ProcessUsage ReadProcessUsage(qint64 pid)
{
    ProcessUsage sample;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // Fields after the command's closing parenthesis; utime and stime
        // are the 14th and 15th of the whole line.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // The list begins at the third field of the line, so the 14th and 15th sit at indexes 11
        // and 12. At 100 ticks a second, 250 ticks become 2.5 seconds.
        if (fields.size() > 12)
            sample.dCpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong())
                                 / double(sysconf(_SC_CLK_TCK));
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                sample.nRssKiB = line.mid(6).trimmed().split(' ').front().toLong();
            else if (line.startsWith("VmHWM:"))
                sample.nPeakRssKiB = line.mid(6).trimmed().split(' ').front().toLong();
        }
    }
    return sample;
}

// The time covers connecting, sending and receiving. A failed connection returns the defaults,
// with status 0; a gzip body is returned still compressed.
Scrape TimedGet(quint16 port, const QByteArray& path, bool gzip)
{
    Scrape scrape;
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return scrape;
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                 + (gzip ? QByteArray("Accept-Encoding: gzip\r\n") : QByteArray()) + "\r\n");
    QByteArray received;
    qsizetype length = -1, bodyStart = -1;
    // Ends when the server closes or stays silent for ten seconds, but first drains what is
    // already buffered.
    while (socket.waitForReadyRead(10000) || socket.bytesAvailable() > 0) {
        received += socket.readAll();
        // The header end is searched for until found, then bodyStart moves past the blank line and
        // the length is read once.
        if (bodyStart < 0 && (bodyStart = received.indexOf("\r\n\r\n")) >= 0) {
            bodyStart += 4;
            static const QRegularExpression contentLength(QStringLiteral("(?i)content-length: *(\\d+)"));
            const auto match = contentLength.match(QString::fromLatin1(received.left(bodyStart)));
            length = match.hasMatch() ? match.captured(1).toLongLong() : -1;
        }
        // With a known length the loop stops at the last body byte, so the server's closing does
        // not count.
        if (bodyStart >= 0 && length >= 0 && received.size() - bodyStart >= length)
            break;
    }
    scrape.dMs = double(timer.nsecsElapsed()) / 1e6;
    if (bodyStart < 0)
        return scrape;
    // In "HTTP/1.1 200 OK" the status is the three characters from index 9.
    scrape.nStatus = received.mid(9, 3).toInt();
    // A length of -1 makes mid take everything up to the end.
    scrape.body = received.mid(bodyStart, length);
    return scrape;
}


// Waiting for the collector lets it finish before m_state, declared first and so destroyed last,
// removes the folder with its registry.
CLoadedCollector::~CLoadedCollector()
{
    for (auto& simulator : m_fleet) {
        simulator->terminate();
        simulator->waitForFinished(15000);
    }
    m_collector.terminate();
    m_collector.waitForFinished(15000);
}

bool CLoadedCollector::Start(const QString& collector, const QString& devsim, int nDevices, int nPorts,
                             const QStringList& extraArgs, int nFirstSeed)
{
    // Port 0 for both listeners avoids clashes; the real numbers are read from the ready line
    // below.
    m_collector.start(collector,
                      QStringList{QStringLiteral("--device-port"), QStringLiteral("0"),
                                  QStringLiteral("--metrics-listen"), QStringLiteral("127.0.0.1:0"),
                                  QStringLiteral("--slots"), QString::number(std::max(nDevices, 256)),
                                  QStringLiteral("--registry"), m_state.filePath(QStringLiteral("devices.sqlite"))}
                          + extraArgs);
    static const QRegularExpression ready(
        QStringLiteral("devices on port (\\d+), metrics at http://.*:(\\d+)/metrics"));
    QByteArray errors;
    QRegularExpressionMatch match;
    for (int i = 0; i < 100 && !match.hasMatch(); ++i) {
        m_collector.waitForReadyRead(100);
        // Output is accumulated because the ready line may arrive in pieces. The loop gives up
        // after about ten seconds.
        errors += m_collector.readAllStandardError();
        match = ready.match(QString::fromUtf8(errors));
    }
    if (!match.hasMatch())
        return false;
    m_wMetricsPort = quint16(match.captured(2).toUInt());
    constexpr int kPerSimulator = 1024;
    // 2,500 devices from seed 1 become simulators of 1,024, 1,024 and 452 devices with seeds 1, 2
    // and 3.
    for (int nFirst = 0, nSeed = nFirstSeed; nFirst < nDevices; nFirst += kPerSimulator, ++nSeed) {
        auto& simulator = m_fleet.emplace_back(std::make_unique<QProcess>());
        simulator->setStandardOutputFile(QProcess::nullDevice());
        simulator->start(devsim,
                         {QStringLiteral("--port"), match.captured(1), QStringLiteral("--count"),
                          QString::number(std::min(kPerSimulator, nDevices - nFirst)), QStringLiteral("--ports"),
                          QString::number(nPorts), QStringLiteral("--seed"), QString::number(nSeed)});
    }
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 180000) {
        // The leading newline limits the count to sample lines, one per port: 10 devices with 48
        // ports need exactly 480. A failed scrape has an empty body and is simply tried again.
        if (TimedGet(m_wMetricsPort, "/metrics", false).body.count("\ntavimoor_port_tx_bytes_total{")
            == nDevices * nPorts)
            return true;
        QThread::msleep(500);
    }
    // Processes already started keep running until the destructor stops them.
    return false;
}
