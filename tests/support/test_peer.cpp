// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_peer.h"

#include "support/event_wait.h"

#include <cstring>

// Plays the device's end of a TCP connection and builds the device info frames it can send.
// Connect comes first; Send then flushes at once. Only the two waits move arrived bytes from the
// socket into the buffer that Received and TakeReceived read, so a test waits before it looks
// there.
bool CTestPeer::Connect(quint16 port, int timeoutMs)
{
    m_pSocket->connectToHost(QStringLiteral("127.0.0.1"), port);
    return WaitUntil([this] { return m_pSocket->state() == QAbstractSocket::ConnectedState; }, timeoutMs);
}

void CTestPeer::Send(const Bytes& bytes)
{
    m_pSocket->write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    m_pSocket->flush();
}

void CTestPeer::Send(const QByteArray& bytes)
{
    m_pSocket->write(bytes);
    m_pSocket->flush();
}

void CTestPeer::Drain()
{
    m_baReceived += m_pSocket->readAll();
}

bool CTestPeer::WaitForBytes(int n, int timeoutMs)
{
    return WaitUntil(
        [this, n] {
            Drain();
            // Counts everything since the last TakeReceived: with 8 bytes still held, waiting for
            // 8 more means passing 16.
            return m_baReceived.size() >= n;
        },
        timeoutMs);
}

bool CTestPeer::WaitForClose(int timeoutMs)
{
    return WaitUntil(
        [this] {
            // Draining before the state check keeps the last bytes the console sent before it
            // closed.
            Drain();
            return m_pSocket->state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

void CTestPeer::Close()
{
    m_pSocket->disconnectFromHost();
}

bool CTestPeer::IsConnected() const
{
    return m_pSocket->state() == QAbstractSocket::ConnectedState;
}

DeviceInfo MakeDeviceInfo(std::uint8_t macTail, const char* name, const char* group, int nPorts)
{
    DeviceInfo info;
    std::memset(&info, 0, sizeof info);
    // The tail ends both the MAC and the IP: 7 gives 00:90:E8:00:00:07 and 10.0.0.7.
    const std::uint8_t mac[6] = {0x00, 0x90, 0xE8, 0x00, 0x00, macTail};
    std::memcpy(info.mac, mac, 6);
    // Copying at most size - 1 bytes into the zeroed record cuts long names and keeps the final
    // NUL.
    std::strncpy(info.name, name, sizeof info.name - 1);
    std::strncpy(info.group, group, sizeof info.group - 1);
    std::strncpy(info.location, "Lab", sizeof info.location - 1);
    const std::uint8_t ip[4] = {10, 0, 0, macTail};
    std::memcpy(info.ip, ip, 4);
    info.portCount = static_cast<std::uint8_t>(nPorts);
    info.startingTime = 1072915200; // 2004-01-01 00:00 UTC
    return info;
}

Bytes MakeDeviceInfoFrame(std::uint8_t macTail, const char* name, const char* group, int nPorts)
{
    const DeviceInfo info = MakeDeviceInfo(macTail, name, group, nPorts);
    // A negative count becomes an empty array, not a huge size.
    std::vector<PortConfig> ports(std::size_t(std::max(nPorts, 0)));
    for (int k = 0; k < nPorts; ++k) {
        PortConfig& p = ports[std::size_t(k)];
        std::memset(&p, 0, sizeof p);
        std::snprintf(p.name, sizeof p.name, "Port%d", k + 1);
        p.speed = 9600;
        p.lineFormat = 0x03;
        p.remotePort = std::uint16_t(4000 + k);
    }
    return BuildDeviceInfoFrame(info, ports.data(), nPorts);
}
