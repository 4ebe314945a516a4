// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device played by a test over a real loopback connection.

#include "devlink/device_frames.h"

#include <QByteArray>
#include <QTcpSocket>
#include <memory>

class CTestPeer {
public:
    bool Connect(quint16 port, int timeoutMs = 5000);
    void Send(const Bytes& bytes);
    void Send(const QByteArray& bytes);
    // Waits until at least n bytes arrived in all.
    bool WaitForBytes(int n, int timeoutMs = 5000);
    // Waits until the console closed the connection.
    bool WaitForClose(int timeoutMs = 5000);
    void Close();
    QByteArray Received() const { return m_baReceived; }
    QByteArray TakeReceived() { return std::exchange(m_baReceived, {}); }
    bool IsConnected() const;
    quint16 LocalPort() const { return m_pSocket->localPort(); }

private:
    void Drain();

    std::unique_ptr<QTcpSocket> m_pSocket = std::make_unique<QTcpSocket>();
    QByteArray m_baReceived;
};

// A DeviceInfo with the given MAC tail, name and group, and n ports.
DeviceInfo MakeDeviceInfo(std::uint8_t macTail, const char* name, const char* group, int nPorts);
Bytes MakeDeviceInfoFrame(std::uint8_t macTail, const char* name, const char* group, int nPorts);
