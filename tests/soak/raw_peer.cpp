// SPDX-License-Identifier: GPL-3.0-or-later
#include "soak/raw_peer.h"

#include "command_reader.h"
#include "sim_device_config.h"
#include "support/event_wait.h"
#include "support/test_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {
// Plays devices over blocking sockets, each CPeerLoop running its Loop on one thread of its own.
// Most loops begin with ConnectIdentified, which connects, waits for the console's greeting and
// answers with an identity frame; the crowd peers stop at the connection. The loops share only
// atomics with the test's thread: a stop flag they poll through Stopping and Pause, a finished
// flag and counters. Since a peer may block on the console, the thread serving the console must
// keep running events until the loops have ended, which is the purpose of StopServed.
constexpr int kGreetingWaitMs = 3000;
constexpr std::int8_t kFirstPort = 1;

using Clock = std::chrono::steady_clock;

qint64 MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The count fills two fields, whole and halved in integers: 7 gives 7 and 3.
Bytes StatusFrame(int nPort, std::uint32_t dwCount)
{
    return BuildPortStatusFrame(PortStatus{std::int8_t(nPort), 2, dwCount, dwCount / 2, 0, 0, 0});
}

// Connects and answers the greeting with the identity; -1 when either fails.
int ConnectIdentified(quint16 wPort, const Bytes& infoFrame)
{
    const int fd = ConnectLoopback(wPort);
    if (fd < 0)
        return -1;
    // Only the arrival of a greeting counts; AwaitBytes throws its bytes away.
    if (!AwaitBytes(fd, kGreetingWaitMs) || !SendAll(fd, infoFrame)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads what the console sent without waiting; false once it closed.
bool DrainConsole(int fd, CCommandReader* pReader = nullptr,
                  const std::function<void(const DeviceCommand&)>& onCommand = {})
{
    char buffer[512];
    for (;;) {
        // The socket is blocking, so MSG_DONTWAIT is what ends this loop once everything is read:
        // EAGAIN then means still open. An interrupted read also counts as open, and the next call
        // reads the rest.
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (pReader)
            pReader->Feed(QByteArray(buffer, int(n)), onCommand);
    }
}
} // namespace

int ConnectLoopback(quint16 wPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(wPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const Bytes& bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
        // a closed connection into an error return; otherwise SIGPIPE would by default end the
        // whole test process.
        const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += std::size_t(n);
    }
    return true;
}

bool AwaitBytes(int fd, int timeoutMs)
{
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, timeoutMs) != 1)
        return false;
    char buffer[64];
    // poll also reports a closed connection as readable, so only a read of at least one byte
    // counts as an answer.
    return recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0;
}

void ResetConnection(int fd)
{
    // Lingering switched on with a time of zero makes close drop unsent data and send a reset.
    const linger abortive{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    close(fd);
}

// Joins too late for a derived class, whose fields and Loop are gone by now. Each derived class
// therefore calls Stop in its own destructor, and this call then finds nothing to join.
CPeerLoop::~CPeerLoop()
{
    Stop();
}

void CPeerLoop::Start()
{
    // Start a loop once only: assigning over a thread that is still joinable terminates the
    // program, and m_bStop is never cleared again.
    m_thread = std::thread([this] {
        Loop();
        m_bFinished = true;
    });
}

void CPeerLoop::Stop()
{
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
}

// Asks all loops first so that they wind down side by side, then runs events until each has
// finished. After 30 s it joins regardless, without serving events. A loop that was never started
// never reports Finished and costs the full wait.
void StopServed(std::initializer_list<CPeerLoop*> loops)
{
    for (CPeerLoop* loop : loops)
        loop->RequestStop();
    WaitUntil(
        [&] {
            for (CPeerLoop* loop : loops) {
                if (!loop->Finished())
                    return false;
            }
            return true;
        },
        30000);
    for (CPeerLoop* loop : loops)
        loop->Stop();
}

void CPeerLoop::Pause(int ms) const
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!Stopping() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

CResettingPeers::CResettingPeers(quint16 wPort, int nDevices, std::uint8_t firstMacTail)
    : m_wPort(wPort), m_nDevices(nDevices), m_nFirstMacTail(firstMacTail)
{
}

void CResettingPeers::Loop()
{
    const Bytes status = StatusFrame(kFirstPort, 1);
    const Bytes head(status.begin(), status.begin() + std::ptrdiff_t(status.size() / 2));
    // Goes round the MACs even after a failed attempt: three devices from tail 10 give 10, 11, 12,
    // 10.
    for (int k = 0; !Stopping(); k = (k + 1) % m_nDevices) {
        const auto tail = std::uint8_t(m_nFirstMacTail + k);
        const int fd = ConnectIdentified(m_wPort, MakeDeviceInfoFrame(tail, "Resetting", "Soak-Reset", 1));
        if (fd < 0) {
            Pause(100);
            continue;
        }
        SendAll(fd, head);
        // Gives the half frame time to reach the console, as the reset drops whatever is still
        // queued.
        Pause(30);
        ResetConnection(fd);
        ++m_nCycles;
        Pause(20);
    }
}

CSlowPeers::CSlowPeers(quint16 wPort, int nDevices, std::uint8_t firstMacTail)
    : m_wPort(wPort), m_nDevices(nDevices), m_nFirstMacTail(firstMacTail)
{
}

CSlowPeers::~CSlowPeers()
{
    Stop();
}

void CSlowPeers::Loop()
{
    std::vector<int> fds;
    for (int k = 0; k < m_nDevices && !Stopping(); ++k) {
        const auto tail = std::uint8_t(m_nFirstMacTail + k);
        const int fd = ConnectIdentified(m_wPort, MakeDeviceInfoFrame(tail, "Slow", "Soak-Slow", 1));
        if (fd >= 0)
            fds.push_back(fd);
    }
    // Set once, after every connection was tried; a later loss raises m_nLost and leaves this
    // count alone.
    m_nConnected = int(fds.size());
    const Bytes frame = StatusFrame(kFirstPort, 7);
    std::vector<bool> lost(fds.size(), false);
    // Every connection is at the same place of its frame.
    std::size_t at = 0;
    while (!Stopping()) {
        // The head goes out in one piece and the rest byte by byte, so a frame takes its size less
        // the head plus one rounds. Then at wraps to 0 and the next frame begins.
        const std::size_t n = at == 0 ? std::size_t(kFrameHeadSize) : 1;
        const Bytes piece(frame.begin() + std::ptrdiff_t(at), frame.begin() + std::ptrdiff_t(at + n));
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (lost[k])
                continue;
            // Reading first keeps the console's commands from piling up and reveals a close. A
            // lost connection keeps its place in fds, so the indexes still match, and is closed at
            // the end.
            if (!DrainConsole(fds[k]) || !SendAll(fds[k], piece)) {
                lost[k] = true;
                ++m_nLost;
                continue;
            }
            m_nBytes += int(n);
        }
        at = (at + n) % frame.size();
        Pause(1000);
    }
    for (int fd : fds)
        close(fd);
}

CCrowdPeers::CCrowdPeers(quint16 wPort, int nPerWave) : m_wPort(wPort), m_nPerWave(nPerWave) {}

void CCrowdPeers::Loop()
{
    constexpr int kAnswerWaitMs = 2000;
    constexpr int kHoldMs = 500;
    constexpr int kWaveGapMs = 1000;
    while (!Stopping()) {
        std::vector<int> fds;
        for (int k = 0; k < m_nPerWave && !Stopping(); ++k) {
            const int fd = ConnectLoopback(m_wPort);
            if (fd >= 0)
                fds.push_back(fd);
        }
        for (int fd : fds) {
            pollfd watch{fd, POLLIN, 0};
            if (poll(&watch, 1, kAnswerWaitMs) != 1)
                continue;
            char buffer[64];
            // A connection that stays silent for the whole wait is counted neither as greeted nor
            // as turned away.
            const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                ++m_nGreeted;
            else if (n == 0 || errno == ECONNRESET)
                ++m_nTurnedAway;
        }
        Pause(kHoldMs);
        for (int fd : fds)
            close(fd);
        Pause(kWaveGapMs);
    }
}

CScopeStreamPeer::CScopeStreamPeer(quint16 wPort, int nPorts, std::uint8_t macTail)
    : m_wPort(wPort), m_nPorts(nPorts), m_nMacTail(macTail)
{
}

void CScopeStreamPeer::Loop()
{
    DeviceInfo info = MakeDeviceInfo(m_nMacTail, "Scope-Stream", "Soak-Scope", m_nPorts);
    std::vector<PortConfig> ports(static_cast<std::size_t>(m_nPorts));
    for (PortConfig& port : ports) {
        std::memset(&port, 0, sizeof port);
        // Copying one byte less than the field into zeroed memory keeps the name terminated.
        std::strncpy(port.name, "Line", sizeof port.name - 1);
        port.speed = kSpeed;
        port.lineFormat = 0x03;
    }
    const int fd = ConnectIdentified(m_wPort, BuildDeviceInfoFrame(info, ports.data(), m_nPorts));
    if (fd < 0)
        return;
    m_bIdentified = true;

    // 230400 / 10 gives 23040 bytes a second for each direction.
    constexpr int kBytesPerSecond = int(kSpeed / 10); // 10 bits a character
    constexpr int kMaxRecordData = 460;
    const auto speedCode = std::uint8_t(SpeedCode(kSpeed));
    CCommandReader reader;
    bool bMonitoring = false;
    bool bScope = false;
    const Clock::time_point start = Clock::now();
    m_nStartNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    qint64 nextStatusMs = 0;
    qint64 scopeStartMs = 0;
    qint64 nScopeDue = 0;
    std::uint32_t dwCount = 0;
    std::vector<std::uint8_t> data(kMaxRecordData, std::uint8_t('U'));
    // Runs inside DrainConsole on this same thread, so the plain locals it changes need no lock. A
    // new scope start sets the clock and the amount due back to zero.
    const auto onCommand = [&](const DeviceCommand& command) {
        if (command.command == CMD_MONITOR_START)
            bMonitoring = true;
        if (command.command == CMD_SCOPE_START && command.argument == 1) {
            bScope = true;
            scopeStartMs = MsSince(start);
            nScopeDue = 0;
        }
        if (command.command == CMD_STOP)
            bMonitoring = bScope = false;
    };
    while (!Stopping()) {
        pollfd watch{fd, POLLIN, 0};
        // Serves as the loop's tick, at most 5 ms, cut short by a command. Its result is not
        // needed, since DrainConsole does not wait.
        poll(&watch, 1, 5);
        if (!DrainConsole(fd, &reader, onCommand))
            break;
        const qint64 now = MsSince(start);
        if (bMonitoring && now >= nextStatusMs) {
            ++dwCount;
            for (int k = 1; k <= m_nPorts; ++k)
                SendAll(fd, StatusFrame(k, dwCount));
            // Counted from now, so a late round moves the following ones instead of causing a
            // burst.
            nextStatusMs = now + 1000;
        }
        if (!bScope)
            continue;
        // Worked out from the whole time since the scope start, so rounding does not add up: 5 ms
        // make 115 bytes. After a gap of 50 ms, 1152 are due and go as records of 460, 460 and
        // 232.
        const qint64 due = (now - scopeStartMs) * kBytesPerSecond / 1000;
        while (nScopeDue < due) {
            const int n = int(std::min<qint64>(due - nScopeDue, kMaxRecordData));
            for (std::uint8_t direction : {std::uint8_t(1), std::uint8_t(0)}) {
                const ScopeRecordHead head{direction, speedCode, std::uint16_t(n), std::uint32_t(now)};
                SendAll(fd, BuildScopeDataFrame(head, data.data(), n));
            }
            nScopeDue += n;
            // nScopeDue follows one direction, while this total counts both.
            m_nScopeBytes += 2 * n;
        }
    }
    close(fd);
}
