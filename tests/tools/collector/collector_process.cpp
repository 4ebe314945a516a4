// SPDX-License-Identifier: GPL-3.0-or-later
#include "collector_process.h"

#include "collector_core.h"
#include "devlink/wire.h"
#include "support/event_wait.h"

#include <QRegularExpression>
#include <QTcpSocket>

#include <sys/resource.h>

// Runs the collector and the device simulator as child processes for tests, and reads what they
// produce. Start launches the collector on free ports and learns the real ones from its error
// output, after which HttpGet can fetch pages from it. PageOf builds the same kind of page from a
// core inside the test, and SampleValue and CountLinesStartingWith read either one. Waits go
// through WaitUntil with a time limit, so a child that hangs makes a test fail and not block.
QString CollectorProgram()
{
    return QStringLiteral(NMS_COLLECTOR_PROGRAM);
}

QString DevsimProgram()
{
    return QStringLiteral(NMS_DEVSIM_PROGRAM);
}

// Stops the child while m_process is still alive, so the collector is asked to end before
// QProcess's own destructor would kill it.
CCollectorProcess::~CCollectorProcess()
{
    StopProcess(m_process);
}

// The modifier runs in the child before the program starts, so the limits bind the collector and
// not the test. Call this before Start.
void CCollectorProcess::SetDescriptorLimits(quint64 nSoft, quint64 nHard)
{
    m_process.setChildProcessModifier([nSoft, nHard] {
        const rlimit limit{rlim_t(nSoft), rlim_t(nHard)};
        setrlimit(RLIMIT_NOFILE, &limit);
    });
}

// Port 0 lets the system choose, so tests do not clash over ports. With bFreeDevicePort false no
// device port is added and the collector uses its own default. Options are looked for as whole
// arguments, so pass the name and the value separately.
bool CCollectorProcess::Start(QStringList args, const QProcessEnvironment& env, bool bFreeDevicePort)
{
    if (bFreeDevicePort && !args.contains(QStringLiteral("--device-port")))
        args << QStringLiteral("--device-port") << QStringLiteral("0");
    if (!args.contains(QStringLiteral("--metrics-listen")))
        args << QStringLiteral("--metrics-listen") << QStringLiteral("127.0.0.1:0");
    m_process.setProcessEnvironment(env);
    m_process.start(CollectorProgram(), args);
    static const QRegularExpression ready(
        QStringLiteral("devices on port (\\d+), metrics at https?://.*:(\\d+)/metrics"));
    QRegularExpressionMatch match;
    // The whole text so far is matched each time, so a ready line that arrives in pieces is still
    // found. A child that has ended stops the wait at once, which is why the match is checked
    // again afterwards.
    const bool started = WaitUntil(
        [&] {
            ErrorOutput();
            match = ready.match(QString::fromUtf8(m_baStderr));
            return match.hasMatch() || m_process.state() == QProcess::NotRunning;
        },
        20000);
    if (!started || !match.hasMatch())
        return false;
    m_wDevicePort = quint16(match.captured(1).toUInt());
    m_wMetricsPort = quint16(match.captured(2).toUInt());
    return true;
}

QByteArray CCollectorProcess::ErrorOutput()
{
    // Reading takes the bytes out of QProcess, so they are collected here; Start and later callers
    // all see the output from its beginning.
    m_baStderr += m_process.readAllStandardError();
    return m_baStderr;
}

// Returns without waiting for the simulator to start. Its errors show in the test's own output,
// and its standard output is dropped.
std::unique_ptr<QProcess> StartDevsim(quint16 port, const QStringList& args)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(DevsimProgram(), QStringList{QStringLiteral("--port"), QString::number(port)} + args);
    return process;
}

void StopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // Allows 15 seconds for an orderly end before the child is killed.
    if (!WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Names match in any case. Only the first colon splits, so a value may hold colons itself; the
// status line has none and is passed over. A missing header gives an empty array.
QByteArray HttpReply::Header(const QByteArray& name) const
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Each line in extraHeaders must end with its own CRLF, since only the blank line is added after
// them. The time limit applies to connecting and to the reply separately, and a reply without a
// full head keeps its default status.
HttpReply HttpGet(quint16 port, const QByteArray& path, const QByteArray& extraHeaders, int timeoutMs)
{
    HttpReply reply;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!WaitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs))
        return reply;
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders + "\r\n");
    QByteArray received;
    qsizetype bodyStart = -1;
    qsizetype length = -1;
    WaitUntil(
        [&] {
            received += socket.readAll();
            // The head is parsed once, when its blank line has arrived. Without a Content-Length
            // the length stays -1 and the wait lasts until the server closes.
            if (bodyStart < 0 && (bodyStart = received.indexOf("\r\n\r\n")) >= 0) {
                bodyStart += 4;
                reply.head = received.left(bodyStart);
                const QByteArray value = reply.Header("Content-Length");
                length = value.isEmpty() ? -1 : value.toLongLong();
            }
            if (bodyStart >= 0 && length >= 0 && received.size() - bodyStart >= length)
                return true;
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    received += socket.readAll();
    if (bodyStart < 0)
        return reply;
    const QList<QByteArray> statusLine = reply.head.left(reply.head.indexOf('\r')).split(' ');
    reply.nStatus = statusLine.size() >= 2 ? statusLine[1].toInt() : 0;
    // A length of -1 makes mid take everything to the end.
    reply.body = received.mid(bodyStart, length);
    return reply;
}

double SampleValue(const QByteArray& page, const QByteArray& series)
{
    for (const QByteArray& line : page.split('\n')) {
        // The added space makes the name match in full, so a series does not match a longer name
        // that begins with it.
        if (line.startsWith(series + ' '))
            return line.mid(series.size() + 1).toDouble();
    }
    return -1;
}

int CountLinesStartingWith(const QByteArray& page, const QByteArray& start)
{
    int n = 0;
    for (const QByteArray& line : page.split('\n'))
        n += line.startsWith(start) ? 1 : 0;
    return n;
}

QByteArray PageOf(CCollectorCore& core)
{
    FleetSample fleet;
    core.Sample(fleet);
    QByteArray page;
    WriteExposition(fleet, page);
    return page;
}

ToolRun PromtoolCheckMetrics(const QByteArray& page)
{
    ToolRun run;
    QProcess promtool;
    promtool.setProcessChannelMode(QProcess::MergedChannels);
    promtool.start(QStringLiteral(NMS_PROMTOOL), {QStringLiteral("check"), QStringLiteral("metrics")});
    if (!promtool.waitForStarted(10000)) {
        run.output = "promtool did not start: " + promtool.errorString().toUtf8();
        return run;
    }
    promtool.write(page);
    // Promtool reads its input to the end; without this it would wait for more until the time
    // limit.
    promtool.closeWriteChannel();
    if (!promtool.waitForFinished(60000))
        return run;
    // A crash gives -1, so it cannot pass for a successful check.
    run.nExitCode = promtool.exitStatus() == QProcess::NormalExit ? promtool.exitCode() : -1;
    run.output = promtool.readAll();
    return run;
}

// Walks records made of a fixed head and its data; the head holds the data length as a big-endian
// 16-bit number at offset 2. bWellFormed is only ever set to false, so the caller sets it to true
// first. A cut-off record ends the walk and the numbers found before it are still returned.
std::vector<int> ScopeRequestNumbers(const QByteArray& records, bool& bWellFormed)
{
    std::vector<int> numbers;
    for (qsizetype at = 0; at < records.size();) {
        if (records.size() - at < kScopeHeadSize) {
            bWellFormed = false;
            return numbers;
        }
        const auto* head = reinterpret_cast<const std::uint8_t*>(records.constData() + at);
        const int length = ReadBE16(head + 2);
        if (records.size() - at - kScopeHeadSize < length) {
            bWellFormed = false;
            return numbers;
        }
        const QByteArray data = records.mid(at + kScopeHeadSize, length);
        // Only records with a nonzero first head byte are considered. Data that begins "READ 0042"
        // gives 42, from the four characters after the space.
        if (head[0] != 0 && data.startsWith("READ "))
            numbers.push_back(data.mid(5, 4).toInt());
        at += kScopeHeadSize + length;
    }
    return numbers;
}
