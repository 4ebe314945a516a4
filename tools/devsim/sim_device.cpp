// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim_device.h"

#include "devlink/device_frames.h"
#include "devlink/device_text.h"
#include "scope_exchange.h"

#include <QNetworkProxy>
#include <QTcpSocket>
#include <algorithm>

namespace {
// The flood keeps this much queued in the socket, topped up in frames.
constexpr qint64 kFloodQueueBytes = 64 * 1024;
// Bounds one pass of TopUpFlood(), so the event loop gets its turn.
constexpr int kFloodFramesPerTopUp = 4096;
constexpr int kMaxSplitPiece = 8;
constexpr int kMaxGarbageBytes = 16;
// Longer than the console's 2560-byte carry even after the first half.
constexpr int kOversizeFrameLength = 6000;
constexpr int kOversizeDelayMs = 200;
constexpr int kRetryConnectMs = 1000;
// A console whose accept queue overflowed may never take the connection;
// without a greeting the device tries again.
constexpr int kGreetingWaitMs = 5000;
} // namespace

// Only wires up the socket and the timers; no connection is tried before Start(). The random
// generator is private to the device, so its choices depend on its own seed and its own course of
// events.
CSimDevice::CSimDevice(SimDeviceConfig config, const SimOptions& options, std::uint32_t dwRandomSeed, QObject* parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_options(options),
      m_rng(dwRandomSeed),
      m_pSocket(std::make_unique<QTcpSocket>())
{
    // Straight to the console's address, never through a proxy.
    m_pSocket->setProxy(QNetworkProxy::NoProxy);
    m_clock.start();
    // Drawn from the seed, so that devices need not share a clock value; DeviceClockMs() adds the
    // elapsed time to it.
    m_dwClockOffset = m_rng();
    m_ports.reserve(m_config.ports.size());
    // A device comes up with every demon started; changes come later.
    for (const PortConfig& port : m_config.ports)
        m_ports.emplace_back(port.speed, std::uint8_t(2));

    connect(m_pSocket.get(), &QTcpSocket::connected, this, &CSimDevice::OnConnected);
    connect(m_pSocket.get(), &QTcpSocket::disconnected, this, &CSimDevice::OnDisconnected);
    connect(m_pSocket.get(), &QTcpSocket::readyRead, this, &CSimDevice::OnReadyRead);
    // m_bOnline stays true until OnDisconnected() runs, which keeps this retry to attempts that
    // never connected. An active m_returnTimer already has the next attempt planned.
    connect(m_pSocket.get(), &QTcpSocket::errorOccurred, this, [this] {
        // A refused or failed connect: try again later. A lost connection
        // is reported by disconnected() instead.
        if (m_bStarted && m_pSocket->state() != QAbstractSocket::ConnectedState && !m_returnTimer.isActive()
            && !m_bOnline)
            m_returnTimer.start(m_options.faults.nReturnAfterMs >= 0 ? m_options.faults.nReturnAfterMs
                                                                     : kRetryConnectMs);
    });
    // Each write that leaves the buffer triggers a refill, so the flood needs no timer of its own
    // once CMD_MONITOR_START has begun it.
    connect(m_pSocket.get(), &QTcpSocket::bytesWritten, this, [this] {
        if (m_bMonitoring && m_options.faults.bFlood)
            TopUpFlood();
    });

    m_statusTimer.setInterval(m_options.nStatusIntervalMs);
    connect(&m_statusTimer, &QTimer::timeout, this, &CSimDevice::OnStatusTick);
    connect(&m_scopeTimer, &QTimer::timeout, this, &CSimDevice::OnScopeTick);
    for (QTimer* timer : {&m_silentTimer, &m_closeTimer, &m_returnTimer, &m_oversizeTimer, &m_greetingTimer})
        timer->setSingleShot(true);
    // The connection stays open and commands are still read and counted, but SendFrame() drops the
    // answers until the next connect clears the flag.
    connect(&m_silentTimer, &QTimer::timeout, this, [this] {
        m_bSilent = true;
        StopActivity();
    });
    // Unlike abort(), this lets data already queued go out before the socket closes.
    connect(&m_closeTimer, &QTimer::timeout, this, [this] { m_pSocket->disconnectFromHost(); });
    connect(&m_returnTimer, &QTimer::timeout, this, &CSimDevice::Connect);
    connect(&m_oversizeTimer, &QTimer::timeout, this, &CSimDevice::SendOversizeFrame);
    // abort() on a live connection runs OnDisconnected() first, which may arm m_returnTimer with
    // the configured delay; the start after it replaces that with kRetryConnectMs.
    connect(&m_greetingTimer, &QTimer::timeout, this, [this] {
        m_pSocket->abort();
        m_returnTimer.start(kRetryConnectMs);
    });
}

CSimDevice::~CSimDevice()
{
    // Aborting while the members still exist lets the disconnected() handler work on a whole
    // object.
    Stop();
}

void CSimDevice::Start(int nDelayMs)
{
    // The first delay shares m_returnTimer with the later retries, so Stop() cancels either.
    // Connect() does nothing unless this flag is set.
    m_bStarted = true;
    if (nDelayMs > 0)
        m_returnTimer.start(nDelayMs);
    else
        Connect();
}

void CSimDevice::Stop()
{
    // Must be cleared before abort(), whose disconnected() signal would otherwise let
    // ScheduleReturn() plan a new connect.
    m_bStarted = false;
    StopActivity();
    StopFaultTimers();
    m_returnTimer.stop();
    m_pSocket->abort();
}

void CSimDevice::Connect()
{
    if (!m_bStarted)
        return;
    // connectToHost() refuses a socket that is still connecting or connected, so any leftover
    // attempt ends first.
    m_pSocket->abort();
    m_bOnline = false;
    m_reader.Clear();
    m_pSocket->connectToHost(m_options.host, m_options.wPort);
}

void CSimDevice::OnConnected()
{
    m_bOnline = true;
    // Turns off Nagle's algorithm, so small frames are not held back to be joined with later ones.
    m_pSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_bEverConnected)
        ++m_stats.nReconnects;
    m_bEverConnected = true;
    m_bSilent = false;
    // No port count equals -1, so the first status tick reports the active ports if no greeting or
    // poll has done so.
    m_nLastActive = -1;
    // Stopped by CMD_GREETING; if that does not come in time, the connection is dropped and tried
    // anew.
    m_greetingTimer.start(kGreetingWaitMs);
    if (m_options.faults.nSilentAfterMs >= 0)
        m_silentTimer.start(m_options.faults.nSilentAfterMs);
    if (m_options.faults.nCloseAfterMs >= 0)
        m_closeTimer.start(m_options.faults.nCloseAfterMs);
}

void CSimDevice::OnDisconnected()
{
    m_bOnline = false;
    StopActivity();
    StopFaultTimers();
    m_reader.Clear();
    ScheduleReturn();
}

void CSimDevice::ScheduleReturn()
{
    // With a negative delay a device that lost its connection stays away, whereas a failed connect
    // is retried after kRetryConnectMs.
    if (m_bStarted && m_options.faults.nReturnAfterMs >= 0)
        m_returnTimer.start(m_options.faults.nReturnAfterMs);
}

void CSimDevice::StopActivity()
{
    // Monitoring and DataScope belong to one connection: after a reconnect the device stays quiet
    // until new commands ask for them. The scope sequence number carries on.
    m_bMonitoring = false;
    m_nScopePort = 0;
    m_statusTimer.stop();
    m_scopeTimer.stop();
    m_oversizeTimer.stop();
}

void CSimDevice::StopFaultTimers()
{
    // m_returnTimer is not among these because it must outlive the disconnect; Stop() ends it
    // separately.
    m_greetingTimer.stop();
    m_silentTimer.stop();
    m_closeTimer.stop();
}

bool CSimDevice::IsConnected() const
{
    return m_pSocket->state() == QAbstractSocket::ConnectedState;
}

bool CSimDevice::IsWritten() const
{
    // An unconnected device counts as written, so it cannot hold up a caller waiting for the whole
    // fleet.
    return !IsConnected() || m_pSocket->bytesToWrite() == 0;
}

void CSimDevice::HoldFlood()
{
    // Nothing clears this again, so the hold also lasts through reconnects.
    m_bFloodHeld = true;
}

void CSimDevice::OnReadyRead()
{
    // One read per notification; Qt signals again for bytes still waiting.
    const QByteArray bytes = m_pSocket->read(4096);
    m_reader.Feed(bytes, [this](const DeviceCommand& command) { HandleCommand(command); });
    // Bytes beyond the 4096 taken above wait for a queued call, which lets other events run in
    // between.
    if (m_pSocket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &CSimDevice::OnReadyRead, Qt::QueuedConnection);
}

void CSimDevice::HandleCommand(const DeviceCommand& command)
{
    // Counted before the switch, so commands without a case count as well. Port arguments start at
    // 1, while m_ports starts at 0.
    ++m_stats.nCommands;
    const int arg = command.argument;
    const int nPorts = int(m_ports.size());
    switch (command.command) {
    case CMD_GREETING:
        ++m_stats.nGreetings;
        m_greetingTimer.stop();
        SendDeviceInfo();
        SendActivePorts();
        // Sent once in the device's life, not once per connection.
        if (m_options.faults.bOversize && !m_bOversizeSent)
            m_oversizeTimer.start(kOversizeDelayMs);
        break;
    case CMD_POLL:
        ++m_stats.nPolls;
        SendActivePorts();
        break;
    case CMD_MONITOR_START:
        m_bMonitoring = true;
        // A flood replaces the status timer. Otherwise the first round goes out at once and the
        // timer repeats it.
        if (m_options.faults.bFlood) {
            TopUpFlood();
        } else {
            OnStatusTick();
            m_statusTimer.start();
        }
        break;
    case CMD_SCOPE_START:
        // A port out of range leaves a running DataScope as it is; a valid one takes over from the
        // port shown before, since only one runs at a time.
        if (arg >= 1 && arg <= nPorts) {
            m_nScopePort = arg;
            m_scopeTimer.start(ScopePeriodMs(m_config.ports[std::size_t(arg - 1)].speed));
            OnScopeTick();
        }
        break;
    case CMD_STOP:
        // Stopping a single port never ends monitoring. With the DataScope on port 3, a stop for 3
        // ends the DataScope alone and a stop for 5 changes nothing.
        if (arg == kAllPorts) {
            m_bMonitoring = false;
            m_statusTimer.stop();
        }
        if (arg == kAllPorts || arg == m_nScopePort) {
            m_nScopePort = 0;
            m_scopeTimer.stop();
        }
        break;
    case CMD_RESET_COUNT:
        ++m_stats.nCounterResets;
        for (int k = 0; k < nPorts; ++k) {
            if (arg == kAllPorts || arg == k + 1)
                m_ports[std::size_t(k)].Reset();
        }
        break;
    default: break;
    }
}

void CSimDevice::WriteRaw(const std::uint8_t* data, qsizetype n)
{
    // Counts bytes as they are handed to the socket, including garbage and half frames, so
    // nBytesSent can exceed the sum of the counted frames.
    m_pSocket->write(reinterpret_cast<const char*>(data), n);
    m_stats.nBytesSent += n;
}

void CSimDevice::SendFrame(const Bytes& frame)
{
    // A dropped frame is not counted and uses no random numbers.
    if (m_bSilent || !IsConnected())
        return;
    if (m_options.faults.dGarbageRate > 0 && std::bernoulli_distribution(m_options.faults.dGarbageRate)(m_rng)) {
        std::uint8_t garbage[kMaxGarbageBytes];
        const int n = 1 + int(m_rng() % kMaxGarbageBytes);
        for (int k = 0; k < n; ++k)
            garbage[k] = std::uint8_t(m_rng());
        // Never the start byte first, so the garbage cannot pass for a frame.
        if (garbage[0] == kFrameStart)
            garbage[0] = 0;
        WriteRaw(garbage, n);
    }
    if (m_options.faults.bSplit) {
        for (std::size_t at = 0; at < frame.size();) {
            // Pieces of 1 to 8 bytes, the last cut to what remains: 20 bytes may go as 8, 5 and 7.
            // The flush hands each piece to the system on its own instead of letting the buffer
            // join them.
            const std::size_t piece = std::min<std::size_t>(1 + m_rng() % kMaxSplitPiece, frame.size() - at);
            WriteRaw(frame.data() + at, qsizetype(piece));
            m_pSocket->flush();
            at += piece;
        }
    } else {
        WriteRaw(frame.data(), qsizetype(frame.size()));
    }
    ++m_stats.nFramesSent;
    // The second byte holds the frame type; the size check guards the access.
    if (frame.size() > 1 && frame[1] == FRAME_PORT_STATUS)
        ++m_stats.nStatusFramesSent;
}

void CSimDevice::SendDeviceInfo()
{
    SendFrame(BuildDeviceInfoFrame(m_config.info, m_config.ports.data(), int(m_config.ports.size())));
}

int CSimDevice::ActivePortCount() const
{
    return int(std::count_if(m_ports.begin(), m_ports.end(),
                             [](const CPortTraffic& port) { return port.DemonStatus() == 2; }));
}

void CSimDevice::SendActivePorts()
{
    // Remembered so that OnStatusTick() sends the count again only after it changes.
    m_nLastActive = ActivePortCount();
    SendFrame(BuildActivePortsFrame(std::int8_t(m_nLastActive)));
}

void CSimDevice::SendOversizeFrame()
{
    if (m_bSilent || !IsConnected())
        return;
    // Set before the first half goes out, so a greeting during the pause cannot arm the timer
    // again. The frame bypasses SendFrame() and so gets neither garbage nor splitting.
    m_bOversizeSent = true;
    const Bytes data(kOversizeFrameLength - kScopeFrameOverhead, std::uint8_t('#'));
    const ScopeRecordHead head{1, 6, std::uint16_t(data.size()), DeviceClockMs()};
    const Bytes frame = BuildScopeDataFrame(head, data.data(), int(data.size()));
    // Two writes with a pause, so the console meets the frame over two reads.
    const std::size_t half = frame.size() / 2;
    WriteRaw(frame.data(), qsizetype(half));
    m_pSocket->flush();
    // A copy for the lambda, since the frame itself is gone when the timer fires.
    const Bytes rest(frame.begin() + qsizetype(half), frame.end());
    QTimer::singleShot(50, this, [this, rest] {
        if (!IsConnected())
            return;
        WriteRaw(rest.data(), qsizetype(rest.size()));
        ++m_stats.nFramesSent;
    });
}

void CSimDevice::OnStatusTick()
{
    if (!m_bMonitoring)
        return;
    for (int k = 0; k < int(m_ports.size()); ++k) {
        CPortTraffic& port = m_ports[std::size_t(k)];
        // Time advances by the nominal interval, not by the measured one, so a late tick adds no
        // extra traffic.
        port.Advance(m_options.nStatusIntervalMs, m_rng);
        SendFrame(BuildPortStatusFrame(port.Status(k + 1)));
    }
    // If one of four running demons stops, the count falls from 4 to 3 and one extra frame follows
    // the statuses.
    if (ActivePortCount() != m_nLastActive)
        SendActivePorts();
}

void CSimDevice::OnScopeTick()
{
    // Also covers 0, the value for no DataScope.
    if (m_nScopePort < 1 || m_nScopePort > int(m_ports.size()))
        return;
    const std::uint32_t speed = m_config.ports[std::size_t(m_nScopePort - 1)].speed;
    // The first exchange has number 1. Both frames leave together; only the time in the answer's
    // head is later.
    const ScopeExchange exchange = BuildScopeExchange(speed, ++m_dwScopeSequence, DeviceClockMs(), m_rng());
    SendFrame(exchange.txFrame);
    SendFrame(exchange.rxFrame);
}

void CSimDevice::TopUpFlood()
{
    if (m_bFloodHeld || m_ports.empty())
        return;
    // Ends at whichever comes first: the frame limit, a full queue, silence or a lost connection.
    // m_nFloodNextPort outlives the call, so the next top-up goes on with the following port and
    // all ports get their turn.
    for (int n = 0;
         n < kFloodFramesPerTopUp && IsConnected() && !m_bSilent && m_pSocket->bytesToWrite() < kFloodQueueBytes; ++n) {
        CPortTraffic& port = m_ports[std::size_t(m_nFloodNextPort)];
        port.Bump();
        SendFrame(BuildPortStatusFrame(port.Status(m_nFloodNextPort + 1)));
        m_nFloodNextPort = (m_nFloodNextPort + 1) % int(m_ports.size());
    }
}

std::uint32_t CSimDevice::DeviceClockMs() const
{
    // Unsigned arithmetic, so the clock wraps to 0 after 4294967295.
    return m_dwClockOffset + std::uint32_t(m_clock.elapsed());
}

QString CSimDevice::SummaryLine() const
{
    const QByteArray name = FieldBytes(m_config.info.name, kNameWidth);
    return QStringLiteral("name=%1 mac=%2 greetings=%3 polls=%4 commands=%5 frames_sent=%6 bytes_sent=%7 "
                          "reconnects=%8 resets=%9")
        .arg(QString::fromUtf8(name), QString::fromLatin1(MacText(m_config.info)))
        .arg(m_stats.nGreetings)
        .arg(m_stats.nPolls)
        .arg(m_stats.nCommands)
        .arg(m_stats.nFramesSent)
        .arg(m_stats.nBytesSent)
        .arg(m_stats.nReconnects)
        .arg(m_stats.nCounterResets);
}
