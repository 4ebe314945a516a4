// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Devices played over plain blocking loopback sockets, each group on a
// thread of its own, for behaviour the simulator does not have: connections
// reset in the middle of a frame, frames that come a byte per second, and a
// device streaming DataScope records at a port's full speed.

#include "devlink/device_frames.h"

#include <QtGlobal>
#include <atomic>
#include <initializer_list>
#include <thread>

// A loopback connection to the console; -1 when it cannot be made.
int ConnectLoopback(quint16 wPort);
bool SendAll(int fd, const Bytes& bytes);
// Waits up to timeoutMs for bytes from the console; false on close or timeout.
bool AwaitBytes(int fd, int timeoutMs);
// Closes with a reset instead of an orderly close.
void ResetConnection(int fd);

// A thread that runs its loop until Stop (or destruction).
class CPeerLoop {
public:
    virtual ~CPeerLoop();
    void Start();
    // Asks the loop to end without waiting; the console's thread keeps
    // serving the peer meanwhile (a peer may be waiting for its answer).
    void RequestStop() { m_bStop = true; }
    bool Finished() const { return m_bFinished.load(); }
    void Stop();

protected:
    virtual void Loop() = 0;
    bool Stopping() const { return m_bStop.load(); }
    // Sleeps up to ms, waking early on Stop.
    void Pause(int ms) const;

private:
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bFinished{false};
    std::thread m_thread;
};

// Devices that connect, identify themselves, send the first half of a port
// status frame and reset the connection; again and again, round the MACs.
class CResettingPeers final : public CPeerLoop {
public:
    CResettingPeers(quint16 wPort, int nDevices, std::uint8_t firstMacTail);
    ~CResettingPeers() override { Stop(); }
    int Cycles() const { return m_nCycles.load(); }

private:
    void Loop() override;
    quint16 m_wPort;
    int m_nDevices;
    std::uint8_t m_nFirstMacTail;
    std::atomic<int> m_nCycles{0};
};

// Devices that identify themselves, then send a port status frame's head
// and after it one byte per second.
class CSlowPeers final : public CPeerLoop {
public:
    CSlowPeers(quint16 wPort, int nDevices, std::uint8_t firstMacTail);
    ~CSlowPeers() override;
    int Connected() const { return m_nConnected.load(); }
    int BytesSent() const { return m_nBytes.load(); }
    // Connections the console closed.
    int Lost() const { return m_nLost.load(); }

private:
    void Loop() override;
    quint16 m_wPort;
    int m_nDevices;
    std::uint8_t m_nFirstMacTail;
    std::atomic<int> m_nConnected{0};
    std::atomic<int> m_nBytes{0};
    std::atomic<int> m_nLost{0};
};

// Waves of connections that never identify themselves: each wave opens
// nPerWave connections, notes which got a greeting (a slot) and which the
// console closed at once (no slot free), holds them a while, closes them.
class CCrowdPeers final : public CPeerLoop {
public:
    CCrowdPeers(quint16 wPort, int nPerWave);
    ~CCrowdPeers() override { Stop(); }
    int Greeted() const { return m_nGreeted.load(); }
    int TurnedAway() const { return m_nTurnedAway.load(); }

private:
    void Loop() override;
    quint16 m_wPort;
    int m_nPerWave;
    std::atomic<int> m_nGreeted{0};
    std::atomic<int> m_nTurnedAway{0};
};

// One device with nPorts ports that reports every port's status each second
// once monitored, and while the console asks for DataScope of port 1 sends
// its traffic at 230400 bit/s in each direction.
class CScopeStreamPeer final : public CPeerLoop {
public:
    static constexpr std::uint32_t kSpeed = 230400;
    CScopeStreamPeer(quint16 wPort, int nPorts, std::uint8_t macTail);
    ~CScopeStreamPeer() override { Stop(); }
    qint64 ScopeBytesSent() const { return m_nScopeBytes.load(); }
    bool Identified() const { return m_bIdentified.load(); }
    // The steady clock's time when the peer started, in nanoseconds: the
    // records' time stamps are milliseconds since then, so a reader in the
    // same process can tell how long a record took to reach it.
    qint64 StartNs() const { return m_nStartNs.load(); }

private:
    void Loop() override;
    quint16 m_wPort;
    int m_nPorts;
    std::uint8_t m_nMacTail;
    std::atomic<qint64> m_nScopeBytes{0};
    std::atomic<bool> m_bIdentified{false};
    std::atomic<qint64> m_nStartNs{0};
};

// Ends the loops while the calling thread's events go on being handled.
void StopServed(std::initializer_list<CPeerLoop*> loops);
