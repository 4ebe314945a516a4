// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The listening socket: reports pending connections to the device link.

#include "platform/core/async_socket.h"

class CDeviceLink;

class CListenSocket : public CAsyncSocket {
    Q_OBJECT
public:
    void SetNotifyWindow(CDeviceLink* pNotifyWnd) { m_hNotifyWnd = pNotifyWnd; }

protected:
    void OnAccept(int nErrorCode) override;

private:
    CDeviceLink* m_hNotifyWnd = nullptr;
};
