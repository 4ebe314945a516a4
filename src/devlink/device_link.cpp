// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_link.h"

#include "devlink/device_text.h"
#include "devlink/window_messages.h"
#include "platform/core/calendar_text.h"

#include <QMetaMethod>
#include <QThread>
#include <algorithm>
#include <optional>
#include <cstdio>
#include <cstring>
#include <utility>

// Hands the frames of one receive to the link while the connection they
// came from still holds the slot: a nested message loop (a message box shown
// by a window) may have released the slot or given it to another connection.
// Port status is nearly all of a busy device's frames: a run of them goes to
// the port window in one call, before the next frame of another kind, so the
// device's frames are still handled in the order they came.
class CDeviceLink::CFrameConsumer final : public IFrameConsumer {
public:
    CFrameConsumer(CDeviceLink& link, int nSlot)
        : m_link(link), m_slot(link.Slot(nSlot)), m_nSlot(nSlot), m_dwConnection(m_slot.m_dwConnection)
    {
    }
    bool IsStillCurrent() const { return m_slot.IsInUse() && m_slot.m_dwConnection == m_dwConnection; }
    void OnFrame(const std::uint8_t* frame, int length) override
    {
        if (!m_bCurrent)
            return;
        if (frame[kFrameTypeAt] == FRAME_PORT_STATUS) {
            Gather(frame + kFrameHeadSize, length - kMinFrameLength);
            return;
        }
        HandOverStatuses();
        if (!m_bCurrent)
            return;
        m_link.HandleFrame(m_nSlot, frame, length);
        m_bCurrent = IsStillCurrent();
    }
    void OnCarryOverflow(const std::uint8_t* data, int n) override
    {
        HandOverStatuses();
        if (m_bCurrent)
            m_link.HandleCarryOverflow(m_nSlot, data, n);
    }
    // The gathered statuses go to the port window; called before any other
    // frame and at the end of the receive.
    void HandOverStatuses()
    {
        if (m_nReports == 0)
            return;
        const std::size_t n = std::size_t(std::exchange(m_nReports, 0));
        if (!m_bCurrent)
            return;
        m_link.HandlePortStatuses(m_nSlot, m_slot, std::span<const PortReport>(m_reports.data(), n));
        m_bCurrent = IsStillCurrent();
    }

private:
    // Only a status a port window can take is decoded.
    void Gather(const std::uint8_t* payload, int payloadLength)
    {
        PortStatus status;
        if (!m_slot.m_pPortFormView || !DecodePortStatus(payload, std::size_t(payloadLength), status) || status.port < 1
            || status.port > kMaxPorts)
            return;
        m_reports[std::size_t(m_nReports++)] = PortReportOf(status);
        if (m_nReports == int(m_reports.size()))
            HandOverStatuses();
    }

    CDeviceLink& m_link;
    CDeviceSocket& m_slot;
    int m_nSlot;
    std::uint32_t m_dwConnection;
    // Changes only across a call that may run a nested loop.
    bool m_bCurrent = true;
    int m_nReports = 0;
    // Uninitialised: only the first m_nReports are ever read.
    std::array<PortReport, 128> m_reports;
};

CDeviceLink::CDeviceLink(CPrompter& prompter, const ILinkPreferences& preferences, LinkTimings timings, int nSlotCount,
                         QObject* parent)
    : QObject(parent),
      m_prompter(prompter),
      m_preferences(preferences),
      m_timings(timings),
      m_slots(std::size_t(std::clamp(nSlotCount, 1, kMaxSlotCount))),
      m_receiveQueue(*this, int(m_slots.size()), [this](int nSlot) { OnDeviceReceive(nSlot); }),
      m_pollTimers(int(m_slots.size()), m_timings.nPollMs, [this](int nSlot) { OnPoll(nSlot); }),
      m_announcedConnection(m_slots.size(), 0),
      m_statusReported(m_slots.size())
{
    for (auto& slot : m_slots)
        slot = std::make_unique<CDeviceSocket>();
    m_supervisionTimer.setInterval(m_timings.nSupervisionMs);
    m_supervisionTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_supervisionTimer, &QTimer::timeout, this, &CDeviceLink::OnSupervision);
    m_pSource = std::make_unique<CLinkDeviceSource>(*this);
}

CDeviceLink::~CDeviceLink() = default;

void CDeviceLink::SetTickSource(TickSource tick)
{
    m_tick = tick;
    for (auto& slot : m_slots)
        slot->SetTickSource(tick);
}

bool CDeviceLink::Listen(quint16 port)
{
    auto socket = std::make_unique<CListenSocket>();
    socket->SetNotifyWindow(this);
    // Room in the accept queue for every slot: devices that all come back
    // at once (a restart of the console) are not left to their SYN retries.
    const bool ok = socket->Create(port) && socket->Listen(SlotCount());
    if (!ok) {
        if (m_pListenSocket)
            m_listenResult.strError = socket->LastErrorText();
        else
            m_listenResult = {false, port, socket->LastErrorText()};
        return false;
    }
    m_pListenSocket = std::move(socket);
    m_listenResult = {true, m_pListenSocket->LocalPort(), QString()};
    return true;
}

void CDeviceLink::StopListening()
{
    m_pListenSocket.reset();
    m_listenResult.bListening = false;
    m_listenResult.strError.clear();
}

void CDeviceLink::StartSupervision()
{
    m_supervisionTimer.start();
}

void CDeviceLink::PostMessage(unsigned message, int wParam, int lParam)
{
    // Receives are batched: one posted event takes up every slot reported.
    if (message == WM_DEVICE_RECEIVE) {
        m_receiveQueue.Add(wParam);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, message, wParam, lParam] { DispatchMessage(message, wParam, lParam); }, Qt::QueuedConnection);
}

void CDeviceLink::DispatchMessage(unsigned message, int wParam, int lParam)
{
    const bool slotOk = IsSlotIndex(wParam);
    switch (message) {
    case WM_DEVICE_ACCEPT: OnDeviceAccept(); break;
    case WM_DEVICE_CLOSED:
        if (slotOk)
            OnDeviceClosed(wParam, static_cast<std::uint32_t>(lParam));
        break;
    case WM_DEVICE_INFO:
        if (slotOk)
            OnDeviceInfo(wParam, static_cast<std::uint32_t>(lParam));
        break;
    case WM_ACTIVE_PORTS_CHANGED:
        if (IsSlotIndex(lParam))
            OnActivePortsChanged(lParam);
        break;
    default: break;
    }
}

bool CDeviceLink::IsAnnounced(int nSlot) const
{
    return IsSlotIndex(nSlot) && Slot(nSlot).IsInUse()
           && m_announcedConnection[std::size_t(nSlot)] == Slot(nSlot).m_dwConnection;
}

int CDeviceLink::UsedSlotCount() const
{
    int n = 0;
    for (const auto& slot : m_slots)
        n += slot->IsInUse() ? 1 : 0;
    return n;
}

void CDeviceLink::SendCommand(int command, int argument, int nSlot)
{
    if (!IsSlotIndex(nSlot))
        return;
    const auto clock = static_cast<std::uint32_t>(m_now().toSecsSinceEpoch());
    SendFrame(nSlot, BuildCommandFrame(static_cast<std::uint8_t>(command), argument, clock));
    if (command != CMD_RESET_COUNT)
        return;
    if (Slot(nSlot).m_pPortFormView)
        Slot(nSlot).m_pPortFormView->OnResetCountSent(argument);
    Q_EMIT ResetCountSent(nSlot, argument);
}

void CDeviceLink::SendFrame(int nSlot, const CommandFrame& frame)
{
    CDeviceSocket& slot = Slot(nSlot);
    // A device that has let a whole queue of commands pile up is not
    // reading any more: it is closed as lost.
    const bool bQueueFull = slot.QueuedSendBytes() + frame.length > CAsyncSocket::kSendQueueLimit;
    if (slot.Send(frame.bytes.data(), frame.length) < 0 && bQueueFull && slot.m_bConnected)
        slot.Disconnect();
}

void CDeviceLink::CloseAllConnected()
{
    for (auto& slot : m_slots) {
        if (slot->m_bConnected)
            slot->Close();
    }
}

void CDeviceLink::OnDeviceReceive(int nSlot)
{
    CDeviceSocket& slot = Slot(nSlot);
    if (slot.m_dwInReceive != 0 && slot.m_dwInReceive == slot.m_dwConnection) {
        // Taken up once the running receive ends, not on every pass of a
        // nested message loop; a close with nothing before it is still
        // noticed meanwhile.
        slot.m_bReceivePending = true;
        slot.ProbeForClose();
        return;
    }
    // A read that filled the buffer left more waiting: read on at once, up
    // to a bound, instead of at the socket's next report. A nested loop
    // that took the slot or asked for a receive of its own ends it.
    const std::uint32_t dwConnection = slot.m_dwConnection;
    ReceiveBuffer buffer;
    for (int nRead = 0; nRead < kReadsPerReport; ++nRead) {
        const qint64 n = slot.Receive(buffer.ReadArea(), kReceiveSize);
        if (n <= 0)
            return;
        HandleReceivedData(nSlot, buffer, int(n));
        if (n < kReceiveSize || !HoldsConnection(nSlot, dwConnection) || slot.m_bReceivePending)
            break;
    }
    if (std::exchange(slot.m_bReceivePending, false))
        m_receiveQueue.Add(nSlot);
}

void CDeviceLink::HandleReceivedData(int nSlot, ReceiveBuffer& buffer, int n)
{
    CDeviceSocket& slot = Slot(nSlot);
    const std::uint32_t dwConnection = slot.m_dwConnection;
    const std::uint32_t dwOuter = std::exchange(slot.m_dwInReceive, dwConnection);
    CFrameConsumer consumer(*this, nSlot);
    m_bPortsObserved = m_pSource->Notifier().IsPortReportObserved();
    // The stream is cut in a copy of the kept state: a nested loop may hand
    // the slot to a later connection, whose own kept bytes must stay.
    ReceiveState state;
    state.m_wCarryLen = slot.m_receive.m_wCarryLen;
    std::memcpy(state.m_carry, slot.m_receive.m_carry, state.m_wCarryLen);
    CutReceivedFrames(state, buffer, n, consumer);
    consumer.HandOverStatuses();
    if (!consumer.IsStillCurrent())
        return; // the slot's state and in-receive mark belong to another connection now
    slot.m_dwInReceive = dwOuter;
    slot.m_receive.m_wCarryLen = state.m_wCarryLen;
    std::memcpy(slot.m_receive.m_carry, state.m_carry, state.m_wCarryLen);
}

void CDeviceLink::HandleFrame(int nSlot, const std::uint8_t* frame, int length)
{
    CDeviceSocket& slot = Slot(nSlot);
    const std::uint8_t* payload = frame + kFrameHeadSize;
    const int payloadLength = length - kMinFrameLength;
    switch (static_cast<std::int8_t>(frame[kFrameTypeAt])) {
    case FRAME_DEVICE_INFO: HandleDeviceInfo(nSlot, frame, length); break;
    case FRAME_ACTIVE_PORTS: {
        if (payloadLength < 1)
            break;
        const int value = static_cast<std::int8_t>(payload[0]);
        if (value == slot.m_nActivePorts)
            break;
        slot.m_nActivePorts = value;
        if (slot.m_pOverviewDoc)
            PostMessage(WM_ACTIVE_PORTS_CHANGED, kActivePortsColumn, nSlot);
        Announce(DeviceEventKind::ActivePorts, nSlot);
        break;
    }
    case FRAME_SCOPE_DATA:
        if (slot.m_pScopeView && payloadLength >= kScopeHeadSize)
            slot.m_pScopeView->AppendRecord(payload, length - kScopeFrameOverhead);
        break;
    default: break;
    }
}

void CDeviceLink::HandlePortStatuses(int nSlot, CDeviceSocket& slot, std::span<const PortReport> reports)
{
    IPortSink* pView = slot.m_pPortFormView;
    if (!pView || !slot.m_pPortDoc)
        return;
    const std::uint32_t dwConnection = slot.m_dwConnection;
    const PortMask taken = pView->UpdatePortStatuses(reports);
    // A message box shown by the window may have let the slot or its
    // window go; the statuses belong to the pair that took them.
    auto holds = [&] { return HoldsConnection(nSlot, dwConnection) && slot.m_pPortFormView == pView; };
    if (!holds())
        return;
    // Kept in locals: the loop then does not wait on its own stores.
    PortMask reported = m_statusReported[std::size_t(nSlot)];
    const bool bObserved = m_bPortsObserved;
    for (const PortReport& report : reports) {
        const PortMask bit = PortBit(report.nPort);
        const bool bReported = (reported & bit) != 0;
        reported |= bit;
        if (!(taken & bit))
            continue;
        const std::uint8_t before = std::exchange(slot.m_portStatus[std::size_t(report.nPort - 1)], report.demonStatus);
        // A port whose status was not known (a window just opened, or its
        // first report since) did not change.
        const bool bChanged = bReported && before != 0xFF && before != report.demonStatus;
        if (!bObserved && !bChanged)
            continue;
        m_statusReported[std::size_t(nSlot)] = reported;
        PassOnTakenStatus(nSlot, report, bChanged);
        if (!holds())
            return;
    }
    m_statusReported[std::size_t(nSlot)] = reported;
}

void CDeviceLink::PassOnTakenStatus(int nSlot, const PortReport& report, bool bChanged)
{
    if (m_bPortsObserved)
        Q_EMIT m_pSource->Notifier().PortReported(LocalDeviceKey(nSlot), report);
    if (bChanged)
        Announce(DeviceEventKind::DemonStatus, nSlot, [&](DeviceEvent& event) {
            event.nPort = report.nPort;
            event.demonStatus = report.demonStatus;
        });
}

void CDeviceLink::HandleDeviceInfo(int nSlot, const std::uint8_t* frame, int length)
{
    CDeviceSocket& slot = Slot(nSlot);
    const std::uint8_t* payload = frame + kFrameHeadSize;
    const int payloadLength = length - kMinFrameLength;
    DeviceInfo info;
    if (!DecodeDeviceInfo(payload, std::size_t(payloadLength), info))
        return;
    // Keep only the records the frame really holds, and at most 48.
    const int present = (payloadLength - kDeviceInfoSize) / kPortConfigSize;
    const int ports = std::min({int(info.portCount), present, kMaxPorts});
    for (int k = 0; k < ports; ++k)
        DecodePortConfig(payload + kDeviceInfoSize + k * kPortConfigSize, kPortConfigSize, slot.m_portConfig[k]);
    info.portCount = static_cast<std::uint8_t>(ports);
    const bool bRepeat = slot.m_bIdentified;
    const DeviceInfo before = slot.m_info;
    slot.m_info = info;
    slot.m_bIdentified = true;

    PostMessage(WM_DEVICE_INFO, nSlot, static_cast<int>(slot.m_dwConnection));

    const int row = m_groupDocs.Find(FieldBytes(info.group, kNameWidth));
    if (row >= 0 && m_groupDocs.Row(row).pView)
        m_groupDocs.Row(row).pView->InsertDevice(false, LocalDeviceKey(nSlot));

    m_pollTimers.Start(nSlot);

    // The first DeviceInfo of a connection is announced once its identity
    // was matched (WM_DEVICE_INFO); a repeated one tells what changed.
    if (!bRepeat)
        return;
    if (std::memcmp(before.mac, info.mac, sizeof info.mac) != 0) {
        // The connection now speaks for another device: the identity it had
        // leaves the lists with an event, not silently.
        Announce(DeviceEventKind::MacChanged, nSlot, [&](DeviceEvent& event) { event.previous = MacText(before); });
        return;
    }
    const QByteArray oldGroup = FieldBytes(before.group, kNameWidth);
    const bool bGroupChanged = oldGroup != FieldBytes(info.group, kNameWidth);
    const bool bAddressChanged = std::memcmp(before.ip, info.ip, 4) != 0;
    if (bGroupChanged)
        Announce(DeviceEventKind::GroupChanged, nSlot, [&](DeviceEvent& event) { event.previous = oldGroup; });
    if (bAddressChanged)
        Announce(DeviceEventKind::AddressChanged, nSlot,
                 [&](DeviceEvent& event) { event.previous = IpText(before.ip); });
    if (!bGroupChanged && !bAddressChanged)
        Announce(DeviceEventKind::Updated, nSlot);
}

void CDeviceLink::Announce(DeviceEventKind kind, int nSlot, const std::function<void(DeviceEvent&)>& fill)
{
    const CDeviceSocket& slot = Slot(nSlot);
    DeviceEvent event;
    event.kind = kind;
    event.time = m_now();
    event.nSlot = nSlot;
    event.key = LocalDeviceKey(nSlot);
    event.mac = MacText(slot.m_info);
    event.name = FieldBytes(slot.m_info.name, kNameWidth);
    event.group = FieldBytes(slot.m_info.group, kNameWidth);
    event.ip = IpText(slot.m_info.ip);
    event.peer = slot.PeerAddressText();
    if (fill)
        fill(event);
    Q_EMIT DeviceEventOccurred(event);
}

void CDeviceLink::AnnounceRefusal(RefusalReason reason, const QString& peer)
{
    DeviceEvent event;
    event.kind = DeviceEventKind::Refused;
    event.time = m_now();
    event.peer = peer;
    event.refusal = reason;
    Q_EMIT DeviceEventOccurred(event);
}

void CDeviceLink::HandleCarryOverflow(int nSlot, const std::uint8_t* data, int n)
{
    m_prompter.Beep(2500, 10);
    SendCommand(CMD_STOP, kAllPorts, nSlot);
    QByteArray dump;
    dump.reserve(n * 3);
    char hex[4];
    for (int k = 0; k < n; ++k) {
        std::snprintf(hex, sizeof hex, "%02X ", data[k]);
        dump.append(hex, 3);
    }
    // Shown without waiting for the user: the receive path goes on reading.
    m_prompter.ShowNotice(QString::fromLatin1(dump));
}

void CDeviceLink::OnActivePortsChanged(int nSlot)
{
    // The view may have gone since the message was posted.
    if (IOverviewSink* view = Slot(nSlot).m_pOverviewView)
        view->OnActivePortsChanged(kActivePortsColumn, LocalDeviceKey(nSlot));
}

void CDeviceLink::OnPoll(int nSlot)
{
    SendFrame(nSlot, BuildCommandFrame(CMD_POLL, 0));
}

void CDeviceLink::OnSupervision()
{
    const std::uint32_t now = m_tick();
    for (auto& slot : m_slots) {
        if (slot->m_dwLastRecv != 0 && std::uint32_t(now - slot->m_dwLastRecv) > m_timings.dwSilenceLimitMs)
            slot->Disconnect();
        else if (slot->m_bConnected && !slot->m_bIdentified
                 && std::uint32_t(now - slot->m_dwAcceptTick) > m_timings.dwIdentifyLimitMs) {
            AnnounceRefusal(RefusalReason::IdentifyTimeout, slot->PeerAddressText());
            slot->Disconnect();
        }
    }
}

int CDeviceLink::KeepLostDevice(const DeviceInfo& info, std::uint32_t dwLostForMs)
{
    for (const auto& slot : m_slots) {
        if (slot->IsInUse() && slot->m_bIdentified && std::memcmp(slot->m_info.mac, info.mac, 6) == 0)
            return -1;
    }
    const int nSlot = FirstFreeSlot();
    if (nSlot < 0)
        return -1;
    CDeviceSocket& slot = Slot(nSlot);
    slot.m_nSlot = nSlot;
    slot.m_bConnected = 0;
    slot.m_dwLastRecv = 0;
    slot.m_receive.Clear();
    ClearWindowLinks(slot);
    slot.m_info = info;
    slot.m_info.portCount = std::min<std::uint8_t>(info.portCount, kMaxPorts);
    std::memset(slot.m_portConfig, 0, sizeof slot.m_portConfig);
    std::memset(slot.m_portStatus, 0xFF, sizeof slot.m_portStatus);
    slot.m_nActivePorts = 0;
    slot.m_bIdentified = true;
    slot.m_dwLostTick = m_tick() - dwLostForMs;
    if (m_pGroupTree) {
        m_pGroupTree->AddDevice(LocalDeviceKey(nSlot));
        m_pGroupTree->MarkDisconnected(LocalDeviceKey(nSlot));
    }
    return nSlot;
}

void CDeviceLink::OnDeviceClosed(int nSlot, std::uint32_t dwConnection)
{
    CDeviceSocket& slot = Slot(nSlot);
    if (!slot.IsInUse() || slot.m_dwConnection != dwConnection)
        return; // reported for a connection that is gone already
    if (!slot.m_bIdentified) {
        // No device was ever shown for this connection; the identity in the
        // slot is an earlier occupant's.
        ReleaseSlot(nSlot);
        return;
    }
    m_pollTimers.Stop(nSlot);
    const QByteArray mac = MacText(slot.m_info);
    Announce(DeviceEventKind::Lost, nSlot);
    // The socket goes now; the slot keeps the device's data and windows.
    slot.Close();
    slot.m_dwLostTick = m_tick();
    if (m_preferences.AutoDelete())
        LoseConnectionDeleting(nSlot, mac);
    else
        LoseConnectionKeeping(nSlot, mac);
}

void CDeviceLink::LoseConnectionDeleting(int nSlot, const QByteArray& mac)
{
    CDeviceSocket& slot = Slot(nSlot);
    const std::uint32_t dwConnection = slot.m_dwConnection;
    if (m_pGroupTree)
        m_pGroupTree->RemoveDevice(LocalDeviceKey(nSlot));
    // A close may ask where to save a running file: in that nested loop the
    // device may come back (the merge frees this slot) and another device
    // may take the slot. Each step runs only while the slot still holds the
    // lost connection, and every link is read afresh.
    if (slot.m_pOverviewDoc && slot.m_pOverviewView) {
        IOverviewSink* view = slot.m_pOverviewView;
        view->DeleteFirstItemWithMac(mac);
        if (view->ItemCount() == 0 && slot.m_pOverviewDoc)
            slot.m_pOverviewDoc->CloseDocument();
    }
    if (!HoldsConnection(nSlot, dwConnection))
        return;
    if (slot.m_pScopeDoc)
        slot.m_pScopeDoc->CloseDocument();
    if (!HoldsConnection(nSlot, dwConnection))
        return;
    if (slot.m_pPortDoc)
        slot.m_pPortDoc->CloseDocument();
    if (!HoldsConnection(nSlot, dwConnection))
        return;
    Announce(DeviceEventKind::Removed, nSlot,
             [](DeviceEvent& event) { event.reason = QStringLiteral("\"Auto Delete\" is on"); });
    ReleaseSlot(nSlot);
}

void CDeviceLink::LoseConnectionKeeping(int nSlot, const QByteArray& mac)
{
    CDeviceSocket& slot = Slot(nSlot);
    const std::uint32_t dwConnection = slot.m_dwConnection;
    if (m_pGroupTree)
        m_pGroupTree->MarkDisconnected(LocalDeviceKey(nSlot));
    if (slot.m_pOverviewDoc && slot.m_pOverviewView)
        slot.m_pOverviewView->SetImageForMac(mac, 1);
    const QDateTime now = m_now();
    if (slot.m_pPortDoc && slot.m_pPortFormView) {
        slot.m_pPortFormView->SetAllPortImages(0);
        std::memset(slot.m_portStatus, 0xFF, sizeof slot.m_portStatus);
        if (slot.m_pPortFormView->IsLogging())
            slot.m_pPortFormView->AppendLogText("\r\n\r\n" + DateText(now) + '\t' + TimeText(now)
                                                + "\tConnection Closed. All Demons were Terminated!\r\n");
    }
    // A failed log write shows a message box, and its nested loop may have
    // freed the slot.
    if (!HoldsConnection(nSlot, dwConnection))
        return;
    if (slot.m_pScopeDoc && slot.m_pScopeView) {
        slot.m_pScopeView->Stop();
        const QByteArray text = "Connection Closed(" + CalendarText(now) + "\n)";
        QByteArray record(kScopeHeadSize, '\0');
        // Stamped so that both stand one above the other, live and in a replay alike.
        const std::uint32_t dwTime = slot.m_pScopeView->StackedRecordTime(int(text.size()), 0);
        ScopeRecordHead head{1, 0, static_cast<std::uint16_t>(text.size()), dwTime};
        EncodeScopeHead(head, reinterpret_cast<std::uint8_t*>(record.data()));
        record += text;
        slot.m_pScopeView->AppendRecord(reinterpret_cast<const std::uint8_t*>(record.constData()), int(text.size()));
        record[0] = 0;
        // The Tx record may have closed the window (a failed capture write).
        if (HoldsConnection(nSlot, dwConnection) && slot.m_pScopeView)
            slot.m_pScopeView->AppendRecord(reinterpret_cast<const std::uint8_t*>(record.constData()),
                                            int(text.size()));
    }
}

void CDeviceLink::OnDeviceInfo(int nSlot, std::uint32_t dwConnection)
{
    const CDeviceSocket& fresh = Slot(nSlot);
    // Posted for a connection that is gone: with "Auto Delete" its slot was
    // freed (and may hold another connection by now).
    if (!fresh.IsInUse() || fresh.m_dwConnection != dwConnection)
        return;
    const bool bFirstInfo = std::exchange(m_announcedConnection[std::size_t(nSlot)], dwConnection) != dwConnection;
    std::optional<DeviceEventKind> arrival;
    if (bFirstInfo)
        arrival = DeviceEventKind::Connected;
    QString earlierPeer;
    for (int i = 0; i < SlotCount(); ++i) {
        const CDeviceSocket& other = Slot(i);
        if (i == nSlot || !other.IsInUse() || !other.m_bIdentified)
            continue;
        if (std::memcmp(other.m_info.mac, fresh.m_info.mac, 6) == 0) {
            // Read before the merge closes the earlier connection.
            arrival = other.m_bConnected ? DeviceEventKind::DuplicateMac : DeviceEventKind::Returned;
            earlierPeer = other.PeerAddressText();
            MergeSlot(i, nSlot);
            break;
        }
    }
    if (!HoldsConnection(nSlot, dwConnection))
        return;
    if (m_pGroupTree) {
        m_pGroupTree->AddDevice(LocalDeviceKey(nSlot));
        // The connection was lost before its identity was handled.
        if (!fresh.m_bConnected)
            m_pGroupTree->MarkDisconnected(LocalDeviceKey(nSlot));
    }
    if (arrival)
        Announce(*arrival, nSlot, [&](DeviceEvent& event) { event.earlierPeer = earlierPeer; });
}

void CDeviceLink::MergeSlot(int nOld, int nNew)
{
    CDeviceSocket& old = Slot(nOld);
    CDeviceSocket& fresh = Slot(nNew);
    const std::uint32_t dwConnection = fresh.m_dwConnection;
    if (m_pGroupTree)
        m_pGroupTree->DeleteDeviceNode(LocalDeviceKey(nOld));
    old.m_hTreeItem = nullptr;
    // The windows go over before the old slot is freed, which would
    // otherwise detach them as windows of a device that is gone.
    MoveWindowLinks(old, fresh);
    ReleaseSlot(nOld);
    std::memset(&old.m_info, 0, sizeof old.m_info);

    if (fresh.m_pPortDoc && fresh.m_pPortFormView) {
        // The refilled rows show no status; the new slot's memory may hold an
        // earlier occupant's, which would hide the device's first reports.
        std::memset(fresh.m_portStatus, 0xFF, sizeof fresh.m_portStatus);
        fresh.m_pPortFormView->SetDevice(LocalDeviceKey(nNew));
        fresh.m_pPortFormView->RefillPorts();
        if (m_preferences.AutoSendaric())
            SendCommand(CMD_MONITOR_START, kAllPorts, nNew);
        if (fresh.m_pPortFormView->IsLogging()) {
            const QDateTime now = m_now();
            fresh.m_pPortFormView->AppendLogText(DateText(now) + '\t' + TimeText(now)
                                                 + "\tConnection Recovered!\r\n\r\n");
            // A failed write shows a message box: the window may have gone.
            if (fresh.m_pPortFormView)
                fresh.m_pPortFormView->WriteLogConfig();
        }
    }
    if (!HoldsConnection(nNew, dwConnection))
        return;
    if (fresh.m_pScopeDoc && fresh.m_pScopeView) {
        fresh.m_pScopeView->SetDevice(LocalDeviceKey(nNew));
        if (m_preferences.AutoDataScope()) {
            QThread::msleep(static_cast<unsigned long>(m_timings.nScopeResumePauseMs));
            fresh.m_pScopeView->Start();
        }
    }
}
