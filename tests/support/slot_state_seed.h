// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sets the state the link keeps for a slot, as an earlier connection, a
// window or a device report would have left it, so a test can start from
// that state. Only tests write a slot this way; the console's code reads
// it through the slot's accessors.

#include "devlink/device_socket.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

class CSlotStateSeed {
public:
    static void FillPortStatus(CDeviceSocket& slot, std::uint8_t status)
    {
        std::fill(std::begin(slot.m_portStatus), std::end(slot.m_portStatus), status);
    }
    static void SetPortStatus(CDeviceSocket& slot, int nRow, std::uint8_t status) { slot.m_portStatus[nRow] = status; }

    static DeviceInfo& Info(CDeviceSocket& slot) { return slot.m_info; }
    static PortConfig& PortConfigOf(CDeviceSocket& slot, int nRow) { return slot.m_portConfig[nRow]; }
    static int& ActivePorts(CDeviceSocket& slot) { return slot.m_nActivePorts; }
    static int& SlotIndex(CDeviceSocket& slot) { return slot.m_nSlot; }
    static int& Connected(CDeviceSocket& slot) { return slot.m_bConnected; }
    static bool& Identified(CDeviceSocket& slot) { return slot.m_bIdentified; }
    static std::uint32_t& LastRecvTick(CDeviceSocket& slot) { return slot.m_dwLastRecv; }

    // The slot as a new connection finds it after the slot was released:
    // nothing kept of the earlier device or its stream.
    static void Renew(CDeviceSocket& slot, int nSlot)
    {
        slot.m_receive.Clear();
        std::memset(slot.m_portConfig, 0, sizeof slot.m_portConfig);
        std::memset(&slot.m_info, 0, sizeof slot.m_info);
        slot.m_nActivePorts = 0;
        slot.m_bIdentified = false;
        slot.m_dwInReceive = 0;
        slot.m_bReceivePending = false;
        ++slot.m_dwConnection;
        slot.m_nSlot = nSlot;
    }
};
