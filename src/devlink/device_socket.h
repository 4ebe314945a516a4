// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device slot: the connection's socket and, at the same time, the record
// of everything the console knows about the device and the windows that
// show it. The slot owns none of those windows; only the device link writes
// the links, through its attach and detach operations.

#include "devlink/receive_path.h"
#include "devlink/window_sinks.h"
#include "devlink/wire.h"
#include "platform/core/async_socket.h"
#include "platform/core/tick_count.h"

#include <cstdint>

class CDeviceLink;

class CDeviceSocket : public CAsyncSocket {
    Q_OBJECT
public:
    CDeviceSocket();

    void MarkConnected(CDeviceLink* pNotifyWnd);
    // Closes the connection and reports it as lost (used by the supervision).
    void Disconnect();
    void SetTickSource(TickSource tick) { m_tick = std::move(tick); }
    bool IsInUse() const { return m_nSlot != -1; }

    // The windows that show the device; null when none.
    IScopeSink* ScopeView() const { return m_pScopeView; }
    IDeviceDocument* ScopeDoc() const { return m_pScopeDoc; }
    IDeviceDocument* OverviewDoc() const { return m_pOverviewDoc; }
    IOverviewSink* OverviewView() const { return m_pOverviewView; }
    IDeviceDocument* PortDoc() const { return m_pPortDoc; }
    IPortSink* PortFormView() const { return m_pPortFormView; }

    // The demon status the port window last showed for port row k (0xFF:
    // not known); the link keeps it from what the window took.
    std::uint8_t PortDemonStatus(int nRow) const { return m_portStatus[nRow]; }
    TreeItemHandle TreeItem() const { return m_hTreeItem; }

    // What the console knows of the device; only the link writes it.
    const DeviceInfo& Info() const { return m_info; }
    bool IsConnected() const { return m_bConnected != 0; }
    int ActivePorts() const { return m_nActivePorts; }
    // Configuration of port row nRow (0 to kMaxPorts - 1).
    const PortConfig& PortConfigOf(int nRow) const { return m_portConfig[nRow]; }
    // The slot's index while in use, -1 when free.
    int SlotIndex() const { return m_nSlot; }
    std::uint32_t Connection() const { return m_dwConnection; }
    bool IsIdentified() const { return m_bIdentified; }
    std::uint32_t LastRecvTick() const { return m_dwLastRecv; }
    std::uint32_t LostTick() const { return m_dwLostTick; }
    std::uint32_t InReceive() const { return m_dwInReceive; }
    // The bytes kept of an incomplete frame.
    const ReceiveState& ReceiveKept() const { return m_receive; }

protected:
    void OnReceive(int nErrorCode) override;
    void OnClose(int nErrorCode) override;

private:
    friend class CDeviceLink;
    // Tests set up what an earlier connection left behind through it.
    friend class CSlotStateSeed;
    void PostClosed();

    ReceiveState m_receive;
    int m_nActivePorts = 0;
    int m_bConnected = 0;
    std::uint32_t m_dwLastRecv = 0;
    PortConfig m_portConfig[kMaxPorts];
    DeviceInfo m_info;
    int m_nSlot = -1;
    CDeviceLink* m_hNotifyWnd = nullptr;
    // Counts accepted connections, so a close reported for an earlier
    // connection is not taken for the current one.
    std::uint32_t m_dwConnection = 0;
    // Set by the first FRAME_DEVICE_INFO of the current connection. Until
    // then the slot's identity is an earlier occupant's: it is not matched by
    // MAC, and a connection lost before it leaves no device behind.
    bool m_bIdentified = false;
    // The connection whose receive the receive path is running for (0:
    // none); a nested message loop (a message box) must not cut that
    // connection's stream out of order. A later connection is read at once.
    std::uint32_t m_dwInReceive = 0;
    bool m_bReceivePending = false;
    // Tick of the accept, for the limit on identifying.
    std::uint32_t m_dwAcceptTick = 0;
    // Tick at which the device kept in the slot lost its connection.
    std::uint32_t m_dwLostTick = 0;

    std::uint8_t m_portStatus[kMaxPorts];
    TreeItemHandle m_hTreeItem = nullptr;

    IScopeSink* m_pScopeView = nullptr;
    IDeviceDocument* m_pScopeDoc = nullptr;
    IDeviceDocument* m_pOverviewDoc = nullptr;
    IOverviewSink* m_pOverviewView = nullptr;
    IDeviceDocument* m_pPortDoc = nullptr;
    IPortSink* m_pPortFormView = nullptr;

    TickSource m_tick = GetTickCount;
};
