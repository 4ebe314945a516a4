// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device link: the device slots (256 in the console), the listening
// socket and the open group overviews, with the receive path, the poll and supervision timers,
// lost connections and the recognition of a device that comes back. The main
// frame owns one for its whole life; windows are reached through the sinks.

#include "devlink/device_events.h"
#include "devlink/device_socket.h"
#include "devlink/group_docs.h"
#include "devlink/link_preferences.h"
#include "devlink/link_device_source.h"
#include "devlink/listen_socket.h"
#include "devlink/window_sinks.h"
#include "platform/core/period_timers.h"
#include "platform/core/prompter.h"
#include "platform/core/tick_count.h"
#include "devlink/receive_queue.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// The console's table size; the collector chooses its own.
inline constexpr int kSlotCount = 256;
inline constexpr int kMaxSlotCount = 65536;
// Reads of a full buffer taken one after another for one report.
inline constexpr int kReadsPerReport = 4;
inline constexpr quint16 kDefaultListeningPort = 4000;

// Periods of the link; tests shorten them.
struct LinkTimings {
    int nPollMs = 15000;
    int nSupervisionMs = 3000;
    std::uint32_t dwSilenceLimitMs = 20000;
    int nScopeResumePauseMs = 10;
    // A connection that has not identified itself this long after its
    // greeting is closed: real devices answer the greeting at once.
    std::uint32_t dwIdentifyLimitMs = 20000;
};

// Where the console listens now, and why the last attempt failed (empty
// when it did not). A failed move to another port keeps the old socket, so
// bListening and wPort may still name the old port beside the error.
struct ListenResult {
    bool bListening = false;
    quint16 wPort = 0;
    QString strError;
};

class CDeviceLink : public QObject {
    Q_OBJECT
public:
    // nSlotCount (1 to kMaxSlotCount) sizes the device table.
    CDeviceLink(CPrompter& prompter, const ILinkPreferences& preferences, LinkTimings timings = {},
                int nSlotCount = kSlotCount, QObject* parent = nullptr);
    ~CDeviceLink() override;

    // Test hooks: the tick count and the local clock.
    void SetTickSource(TickSource tick);
    void SetClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    void SetGroupTree(IGroupTreeSink* pTree) { m_pGroupTree = pTree; }

    // Opens the listening socket on the port. The connections already
    // accepted stay; when the new port cannot be opened the old one stays too.
    bool Listen(quint16 port);
    const ListenResult& GetListenResult() const { return m_listenResult; }
    // Closes the listening socket (the console attached to a fleet broker);
    // the connections already accepted stay.
    void StopListening();
    // Starts the supervision timer (the main frame does it at creation).
    void StartSupervision();

    void SendCommand(int command, int argument, int nSlot);
    // Frees the slot. Windows still bound to it are detached and told that
    // their device is gone, so a later connection in the slot never feeds them.
    void ReleaseSlot(int nSlot);
    // Frees the slot of a lost device that leaves the console's lists
    // ("Refresh Group Tree", removing its node or row), telling every
    // observer, so the lists drop it together. False for a connected device.
    bool RemoveLostDevice(int nSlot);
    // A command the user gave to the device, for the event history.
    void AnnounceCommand(int nSlot, const QString& strWhat);
    // Takes a device known from an earlier run into the lowest free slot as
    // lost dwLostForMs ago, as if its connection had just gone: it is shown
    // disconnected and recognised when it comes back. -1 when no slot is
    // free or its MAC is held already.
    int KeepLostDevice(const DeviceInfo& info, std::uint32_t dwLostForMs);

    // The slots' window links: windows attach when they open and detach when
    // they close; nothing else writes the links.
    void AttachOverview(int nSlot, IDeviceDocument* pDoc, IOverviewSink* pView);
    void AttachPortWindow(int nSlot, IDeviceDocument* pDoc, IPortSink* pView);
    void AttachScopeWindow(int nSlot, IDeviceDocument* pDoc, IScopeSink* pView);
    // Drops every slot's link to the closing window; an overview is matched
    // by its view or by its document.
    void DetachOverview(const IDeviceDocument* pDoc, const IOverviewSink* pView);
    void DetachPortWindow(const IPortSink* pView);
    void DetachScopeWindow(const IScopeSink* pView);
    // The group tree names the node it made for the slot's device (null: none).
    void SetTreeItem(int nSlot, TreeItemHandle hItem);
    // Closes the socket of every connected slot (main frame destruction).
    void CloseAllConnected();

    CDeviceSocket& Slot(int i) { return *m_slots[std::size_t(i)]; }
    const CDeviceSocket& Slot(int i) const { return *m_slots[std::size_t(i)]; }
    int SlotCount() const { return int(m_slots.size()); }
    bool IsSlotIndex(int nSlot) const { return nSlot >= 0 && nSlot < SlotCount(); }
    int UsedSlotCount() const;
    // The slot's identity has been handled for its present connection: its
    // node is in the group tree and its arrival was told. Between the
    // identity frame and that handling a slot is identified but not yet shown.
    bool IsAnnounced(int nSlot) const;
    CGroupDocTable& GroupDocs() { return m_groupDocs; }
    // When the device kept in the slot lost its connection, by the local clock.
    QDateTime LostSince(int nSlot) const;
    // The link as the windows see it.
    IDeviceSource& Source() { return *m_pSource; }

    // The receive path for n bytes just read from the slot's connection into
    // buffer.ReadArea(): cuts and handles its frames. The socket's receive
    // handling runs it; the fuzz target feeds it directly.
    void HandleReceivedData(int nSlot, ReceiveBuffer& buffer, int n);

    // Queued delivery of a device message, as posting a window message.
    void PostMessage(unsigned message, int wParam, int lParam);

Q_SIGNALS:
    // Told directly, from inside the link's handling: an observer only
    // records and must not run a nested event loop.
    void DeviceEventOccurred(const DeviceEvent& event);
    // A Reset Count went to the device's port (0xFF: all ports).
    void ResetCountSent(int nSlot, int nPort);

private:
    void DispatchMessage(unsigned message, int wParam, int lParam);
    void OnDeviceAccept();
    int FirstFreeSlot() const;
    // With the table full: frees the slot whose device was lost longest ago
    // and returns it; -1 when every slot is connected.
    int TakeSlotOfLongestLost(const QString& strNewcomer);
    // A connection just taken into the free slot becomes its device (the
    // greeting follows once every pending connection is taken).
    void AcceptInto(int nSlot);
    void SendFrame(int nSlot, const CommandFrame& frame);
    void OnDeviceReceive(int nSlot);
    void OnDeviceClosed(int nSlot, std::uint32_t dwConnection);
    void OnDeviceInfo(int nSlot, std::uint32_t dwConnection);
    void OnActivePortsChanged(int nSlot);
    void OnSupervision();
    void OnPoll(int nSlot);
    // A frame of any kind but port status.
    void HandleFrame(int nSlot, const std::uint8_t* frame, int length);
    // A run of a receive's port statuses, each of a port 1..48.
    void HandlePortStatuses(int nSlot, CDeviceSocket& slot, std::span<const PortReport> reports);
    // The rare part of a taken status, out of the per-report loop: the
    // source's observers and the event of a changed demon status.
    void PassOnTakenStatus(int nSlot, const PortReport& report, bool bChanged);
    void HandleDeviceInfo(int nSlot, const std::uint8_t* frame, int length);
    void HandleCarryOverflow(int nSlot, const std::uint8_t* data, int n);
    void MergeSlot(int nOld, int nNew);
    // Whether the slot still holds the connection: checked after every step
    // that may have run a nested message loop (inline: once per frame).
    bool HoldsConnection(int nSlot, std::uint32_t dwConnection) const
    {
        const CDeviceSocket& slot = Slot(nSlot);
        return slot.IsInUse() && slot.m_dwConnection == dwConnection;
    }
    static void ClearWindowLinks(CDeviceSocket& slot);
    static void MoveWindowLinks(CDeviceSocket& from, CDeviceSocket& to);
    void LoseConnectionDeleting(int nSlot, const QByteArray& mac);
    void LoseConnectionKeeping(int nSlot, const QByteArray& mac);

    void Announce(DeviceEventKind kind, int nSlot, const std::function<void(DeviceEvent&)>& fill = {});
    // A connection turned away; it never had a device.
    void AnnounceRefusal(RefusalReason reason, const QString& peer);

    class CFrameConsumer;

    CPrompter& m_prompter;
    const ILinkPreferences& m_preferences;
    LinkTimings m_timings;
    TickSource m_tick = GetTickCount;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };

    std::vector<std::unique_ptr<CDeviceSocket>> m_slots;
    CReceiveQueue m_receiveQueue;
    // One poll period per slot, all on one timer.
    CPeriodTimers m_pollTimers;
    std::unique_ptr<CListenSocket> m_pListenSocket;
    QTimer m_supervisionTimer;
    CGroupDocTable m_groupDocs;
    IGroupTreeSink* m_pGroupTree = nullptr;
    ListenResult m_listenResult;
    // The connection number of each slot whose arrival was announced.
    std::vector<std::uint32_t> m_announcedConnection;
    // Ports whose status was reported since the slot's port window was
    // attached: only a later report can be a change worth an event.
    std::vector<PortMask> m_statusReported;
    // Whether the source's PortReported has a receiver, asked once per
    // receive: without one it is not emitted for each of its hundreds of frames.
    bool m_bPortsObserved = false;
    std::unique_ptr<CLinkDeviceSource> m_pSource;
};
