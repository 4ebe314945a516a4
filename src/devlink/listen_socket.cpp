// SPDX-License-Identifier: GPL-3.0-or-later
#include "listen_socket.h"

#include "devlink/device_link.h"
#include "devlink/window_messages.h"

// Turns an accept notification into a posted message, ignoring the error code.
void CListenSocket::OnAccept(int)
{
    if (m_hNotifyWnd)
        m_hNotifyWnd->PostMessage(WM_DEVICE_ACCEPT, 0, 0);
}
