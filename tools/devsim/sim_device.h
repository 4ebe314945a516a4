// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One simulated device server: a TCP client of the console that answers its
// commands as a device would, with the faults the options ask for.

#include "command_reader.h"
#include "devlink/device_frames.h"
#include "port_traffic.h"
#include "sim_device_config.h"
#include "sim_options.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <random>
#include <vector>

class QTcpSocket;

struct SimDeviceStats {
    int nGreetings = 0;
    int nPolls = 0;
    int nCommands = 0;
    qint64 nFramesSent = 0;
    qint64 nBytesSent = 0;
    qint64 nStatusFramesSent = 0;
    int nReconnects = 0;
    // CMD_RESET_COUNT commands, one per port reset.
    int nCounterResets = 0;
};

class CSimDevice : public QObject {
    Q_OBJECT
public:
    CSimDevice(SimDeviceConfig config, const SimOptions& options, std::uint32_t dwRandomSeed,
               QObject* parent = nullptr);
    ~CSimDevice() override;

    // Connects now, or after the delay.
    void Start(int nDelayMs = 0);
    void Stop();
    // Load tests: no more flood frames; what was written still goes out.
    void HoldFlood();
    // Nothing of this device waits in the socket's write buffer.
    bool IsWritten() const;
    bool IsConnected() const;

    const SimDeviceConfig& Config() const { return m_config; }
    const SimDeviceStats& Stats() const { return m_stats; }
    // The port whose DataScope runs; 0: none.
    int ScopePort() const { return m_nScopePort; }
    // "name=... mac=... greetings=N polls=N commands=N frames_sent=N bytes_sent=N reconnects=N resets=N"
    QString SummaryLine() const;

private:
    void Connect();
    void OnConnected();
    void OnDisconnected();
    void OnReadyRead();
    void HandleCommand(const DeviceCommand& command);
    void StopActivity();
    void StopFaultTimers();
    void ScheduleReturn();

    void SendFrame(const Bytes& frame);
    void WriteRaw(const std::uint8_t* data, qsizetype n);
    void SendDeviceInfo();
    void SendActivePorts();
    void SendOversizeFrame();
    void OnStatusTick();
    void OnScopeTick();
    void TopUpFlood();
    int ActivePortCount() const;
    std::uint32_t DeviceClockMs() const;

    SimDeviceConfig m_config;
    SimOptions m_options;
    std::mt19937 m_rng;
    std::unique_ptr<QTcpSocket> m_pSocket;
    CCommandReader m_reader;
    std::vector<CPortTraffic> m_ports;
    SimDeviceStats m_stats;
    QElapsedTimer m_clock;
    std::uint32_t m_dwClockOffset = 0;

    QTimer m_statusTimer;
    QTimer m_scopeTimer;
    QTimer m_silentTimer;
    QTimer m_closeTimer;
    QTimer m_returnTimer;
    QTimer m_oversizeTimer;
    QTimer m_greetingTimer;

    bool m_bStarted = false;
    bool m_bEverConnected = false;
    bool m_bOnline = false;
    bool m_bSilent = false;
    bool m_bMonitoring = false;
    bool m_bFloodHeld = false;
    bool m_bOversizeSent = false;
    int m_nScopePort = 0; // 0: no DataScope
    std::uint32_t m_dwScopeSequence = 0;
    int m_nLastActive = -1;
    int m_nFloodNextPort = 0;
};
