// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_socket.h"

#include "devlink/device_link.h"
#include "devlink/window_messages.h"

#include <cstring>

CDeviceSocket::CDeviceSocket()
{
    std::memset(m_portStatus, 0, sizeof m_portStatus);
    std::memset(m_portConfig, 0, sizeof m_portConfig);
    std::memset(&m_info, 0, sizeof m_info);
}

void CDeviceSocket::MarkConnected(CDeviceLink* pNotifyWnd)
{
    m_bConnected = 1;
    m_hNotifyWnd = pNotifyWnd;
    ++m_dwConnection;
}

void CDeviceSocket::OnReceive(int)
{
    if (m_hNotifyWnd)
        m_hNotifyWnd->PostMessage(WM_DEVICE_RECEIVE, m_nSlot, 0);
    // 0 means "not supervised": a receive at tick 0 counts as tick 1, so the
    // device is still closed when it falls silent.
    const std::uint32_t now = m_tick();
    m_dwLastRecv = now != 0 ? now : 1;
}

void CDeviceSocket::OnClose(int)
{
    PostClosed();
    m_dwLastRecv = 0;
    m_bConnected = 0;
}

void CDeviceSocket::Disconnect()
{
    Close();
    PostClosed();
    m_dwLastRecv = 0;
    m_bConnected = 0;
}

void CDeviceSocket::PostClosed()
{
    if (m_hNotifyWnd)
        m_hNotifyWnd->PostMessage(WM_DEVICE_CLOSED, m_nSlot, static_cast<int>(m_dwConnection));
}
