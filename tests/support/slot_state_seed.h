// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sets the status memory the link keeps for a slot, as an earlier connection
// or window would have left it, so a test can start from that state.

#include "devlink/device_socket.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

class CSlotStateSeed {
public:
    static void FillPortStatus(CDeviceSocket& slot, std::uint8_t status)
    {
        std::fill(std::begin(slot.m_portStatus), std::end(slot.m_portStatus), status);
    }
    static void SetPortStatus(CDeviceSocket& slot, int nRow, std::uint8_t status) { slot.m_portStatus[nRow] = status; }
};
