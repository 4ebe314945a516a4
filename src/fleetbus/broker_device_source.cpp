// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker_device_source.h"

#include "devlink/device_text.h"
#include "fleet_records.h"

#include <QTimer>
#include <cstring>

namespace {

// Mirrors a CBrokerFleet into devices with local keys and passes its changes on to windows, the
// group tree and event listeners. The fleet's change signal brings removals, updates and the
// collectors' own events, and updates turn fleet data into the records that the windows read.
// m_keys maps a collector and MAC to a key, and m_devices holds what is known under that key, so
// the two must change together. Scopes and resets go the other way, as leases and requests on the
// fleet; its answers come back by signal and are matched through nScopePort and m_resets.
constexpr std::uint8_t kUnknownDemon = 0xFF;
// Counters no window was told yet: the next report differs.
constexpr PortTotals kNotTold{~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
constexpr char kCollectorOfflineText[] = "collector offline";

SourceDeviceState StateOf(const CBrokerFleet& fleet, const FleetDevice& device, const QString& strCollector)
{
    // Asked first, since what an offline collector last said of a device, connected or lost, no
    // longer tells its state.
    if (fleet.IsCollectorOffline(strCollector))
        return SourceDeviceState::CollectorOffline;
    return device.info.bConnected ? SourceDeviceState::Connected : SourceDeviceState::Lost;
}

// The collector's running totals, whole: they do not wrap as a device's
// own counts do.
PortReport ReportOf(int nPort, const FleetPortInfo& port)
{
    return {nPort, DemonStatusByte(port.demon), port.counters, false};
}

bool SameCounters(const PortTotals& a, const PortTotals& b)
{
    return a.txBytes == b.txBytes && a.rxBytes == b.rxBytes && a.rxParity == b.rxParity && a.rxFraming == b.rxFraming
           && a.rxOverrun == b.rxOverrun;
}

} // namespace

// A Reset Count of one port or of every port of a device (one request each):
// answered once all are, done only when every one was.
struct CBrokerDeviceSource::PendingReset {
    DeviceKey key;
    int nPort = 0;
    int nWaiting = 0;
    ResetResult result{true, {}};
    ResetDone done;
};

CBrokerDeviceSource::CBrokerDeviceSource(CBrokerFleet& fleet) : m_fleet(fleet)
{
    // m_notifier is the context of these connections, so they end when that member is destroyed
    // along with the source.
    QObject::connect(&m_fleet, &CBrokerFleet::FleetChanged, &m_notifier,
                     [this](const FleetChanges& changes) { OnFleetChanged(changes); });
    QObject::connect(&m_fleet, &CBrokerFleet::ScopeRecordsArrived, &m_notifier,
                     [this](const FleetPortKey& port, const QByteArray& records) { OnScopeRecords(port, records); });
    QObject::connect(&m_fleet, &CBrokerFleet::ScopeLeaseRefused, &m_notifier,
                     [this](const FleetPortKey& port, const QString& reason) { OnScopeRefused(port, reason); });
    QObject::connect(&m_fleet, &CBrokerFleet::ResetAnswered, &m_notifier,
                     [this](quint64 nRequest, const FleetPortKey& port, bool bDone, const QString& reason) {
                         OnResetAnswered(nRequest, port, bDone, reason);
                     });
    // The fleet may already hold devices, and no change signal would bring those again. Nobody can
    // listen to this source or have given it a tree yet, so this fills the maps without telling
    // anyone.
    for (const FleetDeviceKey& fleetKey : m_fleet.DeviceKeys())
        Update(fleetKey);
}

CBrokerDeviceSource::~CBrokerDeviceSource()
{
    for (auto& [key, known] : m_devices)
        ReleaseScope(known);
}

bool CBrokerDeviceSource::Offers(SourceCapability) const
{
    return false;
}

CBrokerDeviceSource::Known* CBrokerDeviceSource::Find(DeviceKey key)
{
    const auto it = m_devices.find(key);
    return it == m_devices.end() ? nullptr : &it->second;
}

const CBrokerDeviceSource::Known* CBrokerDeviceSource::Find(DeviceKey key) const
{
    const auto it = m_devices.find(key);
    return it == m_devices.end() ? nullptr : &it->second;
}

std::vector<DeviceKey> CBrokerDeviceSource::Devices() const
{
    std::vector<DeviceKey> keys;
    keys.reserve(m_devices.size());
    for (const auto& [key, known] : m_devices)
        keys.push_back(key);
    return keys;
}

std::optional<SourceDevice> CBrokerDeviceSource::Device(DeviceKey key) const
{
    const Known* pKnown = Find(key);
    if (!pKnown)
        return std::nullopt;
    SourceDevice device;
    device.key = key;
    device.info = pKnown->info;
    device.nActivePorts = pKnown->nActivePorts;
    device.state = pKnown->state;
    device.bIdentified = true;
    device.bAnnounced = true;
    device.lostSince = pKnown->lostSince;
    device.strCollector = pKnown->fleetKey.strCollector;
    return device;
}

const DeviceInfo* CBrokerDeviceSource::InfoOf(DeviceKey key) const
{
    const Known* pKnown = Find(key);
    return pKnown ? &pKnown->info : nullptr;
}

DeviceKey CBrokerDeviceSource::FindByMac(const QByteArray& macText) const
{
    // A linear walk in key order: when two collectors report the same MAC, the device with the
    // lower key is found. The default key means none, as keys are handed out from 1.
    for (const auto& [key, known] : m_devices) {
        if (known.fleetKey.macText == macText)
            return key;
    }
    return {};
}

const PortConfig* CBrokerDeviceSource::PortConfigOf(DeviceKey key, int nRow) const
{
    const Known* pKnown = Find(key);
    return pKnown && nRow >= 0 && nRow < int(pKnown->ports.size()) ? &pKnown->ports[std::size_t(nRow)] : nullptr;
}

std::uint8_t CBrokerDeviceSource::PortDemonStatus(DeviceKey key, int nRow) const
{
    const Known* pKnown = Find(key);
    // Rows count from 0, so port 1 is row 0. The unknown value also comes back for a port none of
    // whose reports a port window has taken yet.
    return pKnown && nRow >= 0 && nRow < int(pKnown->demon.size()) ? pKnown->demon[std::size_t(nRow)] : kUnknownDemon;
}

const DeviceWindows* CBrokerDeviceSource::WindowsOf(DeviceKey key) const
{
    const Known* pKnown = Find(key);
    return pKnown ? &pKnown->windows : nullptr;
}

void CBrokerDeviceSource::AttachPortWindow(DeviceKey key, IDeviceDocument* pDoc, IPortSink* pView)
{
    CWindowedDeviceSource::AttachPortWindow(key, pDoc, pView);
    // Without this an idle port would stay blank in the new window: its counters would equal the
    // stored ones, and UpdatePorts would skip it until they moved.
    if (Known* pKnown = Find(key)) {
        // The new window is told every port afresh, its lamps from unknown.
        pKnown->counters.assign(pKnown->counters.size(), kNotTold);
        pKnown->demon.assign(pKnown->demon.size(), kUnknownDemon);
    }
}

void CBrokerDeviceSource::DetachScopeWindow(const IScopeSink* pView)
{
    // The scope's lease ends while its window is still attached.
    for (auto& [key, known] : m_devices) {
        // Without the null test, a null pView would match every device that has no scope window
        // and release its lease.
        if (pView && known.windows.pScope == pView)
            ReleaseScope(known);
    }
    CWindowedDeviceSource::DetachScopeWindow(pView);
}

void CBrokerDeviceSource::StartScope(DeviceKey key, int nPort)
{
    Known* pKnown = Find(key);
    // Asking again for the port already leased changes nothing, so a running lease is kept instead
    // of being ended and begun anew.
    if (!pKnown || nPort < 1 || nPort > kMaxPorts || pKnown->nScopePort == nPort)
        return;
    // A device scopes one port at a time.
    ReleaseScope(*pKnown);
    // Noted before the fleet is asked, so that a refusal arriving within the call would still
    // match in OnScopeRefused.
    pKnown->nScopePort = nPort;
    m_fleet.LeaseScope({pKnown->fleetKey, nPort});
}

void CBrokerDeviceSource::Stop(DeviceKey key, int nPort)
{
    Known* pKnown = Find(key);
    if (pKnown && (nPort == kAllPorts || nPort == pKnown->nScopePort))
        ReleaseScope(*pKnown);
}

void CBrokerDeviceSource::ReleaseScope(Known& known)
{
    if (known.nScopePort == 0)
        return;
    m_fleet.ReleaseScope({known.fleetKey, known.nScopePort});
    known.nScopePort = 0;
}

// Sends one request for each port and files the same PendingReset under every request number, so
// the answers can come in any order. For all ports of a 16-port device that is 16 entries with
// nWaiting at 16; for port 5 alone, nFirst and nLast are both 5 and nWaiting is 1.
void CBrokerDeviceSource::ResetCount(DeviceKey key, int nPort, ResetDone done)
{
    auto pending = std::make_shared<PendingReset>();
    pending->key = key;
    pending->nPort = nPort;
    pending->done = std::move(done);
    const Known* pKnown = Find(key);
    const int nPorts = pKnown ? pKnown->info.portCount : 0;
    if (!pKnown || (nPort != kAllPorts && (nPort < 1 || nPort > nPorts)) || nPorts == 0) {
        pending->result = {false, pKnown ? QStringLiteral("no such port") : QStringLiteral("unknown device")};
        // The failure is told from the event loop, so done does not run before ResetCount has
        // returned. With m_notifier as context the call is dropped if the source is destroyed
        // first.
        QTimer::singleShot(0, &m_notifier, [pending] {
            if (pending->done)
                pending->done(pending->result);
        });
        return;
    }
    const int nFirst = nPort == kAllPorts ? 1 : nPort;
    const int nLast = nPort == kAllPorts ? nPorts : nPort;
    pending->nWaiting = nLast - nFirst + 1;
    for (int n = nFirst; n <= nLast; ++n)
        m_resets[m_fleet.RequestReset({pKnown->fleetKey, n})] = pending;
}

void CBrokerDeviceSource::OnResetAnswered(quint64 nRequest, const FleetPortKey& port, bool bDone,
                                          const QString& strReason)
{
    const auto it = m_resets.find(nRequest);
    if (it == m_resets.end())
        return;
    // This copy keeps the shared state alive when the erase below drops the last map entry that
    // holds it.
    const std::shared_ptr<PendingReset> pending = it->second;
    m_resets.erase(it);
    // The first refusal is kept: if ports 2 and 3 of four are refused in that order, done gets
    // port 2's reason, once the fourth answer is in.
    if (!bDone && pending->result.bDone)
        pending->result = {false, strReason};
    if (bDone) {
        // The device may have been removed while the request was under way, hence the new look-up;
        // the count below goes on regardless, so done is still called. Ports that were reset are
        // told one by one, even if another port's refusal makes the whole fail.
        if (Known* pKnown = Find(pending->key); pKnown && pKnown->windows.pPort)
            pKnown->windows.pPort->OnResetCountSent(port.nPort);
        Q_EMIT m_notifier.ResetCountSent(pending->key, port.nPort);
    }
    if (--pending->nWaiting == 0 && pending->done)
        pending->done(pending->result);
}

DeviceEvent CBrokerDeviceSource::EventOf(DeviceKey key, const Known& known, DeviceEventKind kind) const
{
    DeviceEvent event;
    event.kind = kind;
    event.time = QDateTime::currentDateTime();
    event.key = key;
    event.strCollector = known.fleetKey.strCollector;
    event.mac = known.fleetKey.macText;
    event.name = FieldBytes(known.info.name, kNameWidth);
    event.group = FieldBytes(known.info.group, kNameWidth);
    event.ip = IpText(known.info.ip);
    return event;
}

// Raises a local Command event for the listeners, with strWhat as its reason; nothing is sent to
// the fleet here.
void CBrokerDeviceSource::AnnounceCommand(DeviceKey key, const QString& strWhat)
{
    const Known* pKnown = Find(key);
    if (!pKnown)
        return;
    DeviceEvent event = EventOf(key, *pKnown, DeviceEventKind::Command);
    event.reason = strWhat;
    Q_EMIT m_notifier.DeviceEventOccurred(event);
}

IOverviewSink* CBrokerDeviceSource::OverviewOf(const Known& known)
{
    if (known.windows.pOverview)
        return known.windows.pOverview;
    // The group is read from known.info as it stands, so Update asks once before overwriting it,
    // to reach the old group's overview, and again afterwards for the new one.
    const int nRow = m_groupDocs.Find(FieldBytes(known.info.group, kNameWidth));
    return nRow >= 0 ? m_groupDocs.Row(nRow).pView : nullptr;
}

void CBrokerDeviceSource::OnFleetChanged(const FleetChanges& changes)
{
    // Removals go first, so a device named in both lists is dropped and then built anew under a
    // fresh key.
    for (const FleetDeviceKey& fleetKey : changes.removed)
        Remove(fleetKey);
    for (const FleetDeviceKey& fleetKey : changes.changed)
        Update(fleetKey);
    // Events go last, so one about a new device finds the key that Update has just given it. An
    // event about a device that is no longer known carries the default key.
    for (const FleetEvent& fleetEvent : changes.events) {
        DeviceEvent event = fleetEvent.event;
        event.strCollector = fleetEvent.strCollector;
        event.key = m_keys.value({fleetEvent.strCollector, event.mac});
        Q_EMIT m_notifier.DeviceEventOccurred(event);
    }
}

void CBrokerDeviceSource::Update(const FleetDeviceKey& fleetKey)
{
    const FleetDevice* pDevice = m_fleet.Device(fleetKey);
    if (!pDevice)
        return;
    // The first look-up inserts an invalid key, which marks the device as new. Numbers are not
    // reused: a device removed and seen again later gets another key, so a key kept from before
    // cannot reach it.
    DeviceKey& key = m_keys[fleetKey];
    const bool bNew = !key.IsValid();
    if (bNew)
        key = DeviceKey{m_nNextKey++};
    Known& known = m_devices[key];
    const bool bToldChanged = bNew || !(pDevice->info == known.told);
    if (bToldChanged)
        known.told = pDevice->info;
    const DeviceInfo info = bToldChanged ? DeviceRecordOf(known.told) : known.info;
    const SourceDeviceState state = StateOf(m_fleet, *pDevice, fleetKey.strCollector);
    // The finished records are compared, not what the collector told, so a change that leaves the
    // record the same does not count as new information. This and the comparisons below must come
    // before known is overwritten.
    const bool bInfoChanged = bNew || std::memcmp(&info, &known.info, sizeof info) != 0;
    const bool bStateChanged = bNew || state != known.state;
    const bool bActiveChanged = !bNew && pDevice->info.nActivePorts != known.nActivePorts;
    const bool bGroupChanged = !bNew && FieldBytes(info.group, kNameWidth) != FieldBytes(known.info.group, kNameWidth);
    // A device that moved to another group leaves the overview that shows
    // it (its old group's) before its new group's overview takes it.
    if (bGroupChanged) {
        if (IOverviewSink* pOld = OverviewOf(known))
            pOld->DeleteFirstItemWithMac(fleetKey.macText);
        known.windows.ClearOverview();
    }
    known.fleetKey = fleetKey;
    known.info = info;
    known.nActivePorts = pDevice->info.nActivePorts;
    known.state = state;
    // Kept for a lost device only; while the collector is offline, or once the device is
    // connected, it is a null time.
    known.lostSince = state == SourceDeviceState::Lost ? pDevice->info.lostSince : QDateTime();
    // The device's fields and ports are stored before the tree and the overview are told, so a
    // sink that looks the key up meets the new state.
    UpdatePorts(key, known, *pDevice);

    // A device that comes back and one whose record changed take the same path, so the tree and
    // the overview can be given a key they already show.
    if (state == SourceDeviceState::Connected && (bInfoChanged || bStateChanged)) {
        if (m_pTree)
            m_pTree->AddDevice(key);
        if (IOverviewSink* pOverview = OverviewOf(known))
            pOverview->InsertDevice(false, key);
    } else if (state != SourceDeviceState::Connected && (bInfoChanged || bStateChanged)) {
        // Shown as the local link shows a lost device; told in the tree
        // after it was added there (again, under a new group).
        if (m_pTree && (bNew || bGroupChanged))
            m_pTree->AddDevice(key);
        if (m_pTree)
            m_pTree->MarkDisconnected(key);
        if (IOverviewSink* pOverview = OverviewOf(known)) {
            if (bNew || bGroupChanged)
                pOverview->InsertDevice(false, key);
            pOverview->SetImageForMac(fleetKey.macText, 1);
        }
        // An offline collector reports no losses itself, so a Lost event is made here for each of
        // its devices. It hangs on the state change, so a later change of the record while still
        // offline does not repeat it.
        if (bStateChanged && state == SourceDeviceState::CollectorOffline) {
            DeviceEvent event = EventOf(key, known, DeviceEventKind::Lost);
            event.reason = QString::fromLatin1(kCollectorOfflineText);
            Q_EMIT m_notifier.DeviceEventOccurred(event);
        }
    }
    // A device first seen in its retained state, or whose state changed
    // without an event of its collector (the collector back online), is
    // told as fresh information: the lists that follow the events (All
    // Devices) show it; the event history does not list it.
    if ((bInfoChanged || bStateChanged) && state != SourceDeviceState::CollectorOffline)
        Q_EMIT m_notifier.DeviceEventOccurred(EventOf(key, known, DeviceEventKind::Updated));
    if (bActiveChanged) {
        if (IOverviewSink* pOverview = OverviewOf(known))
            pOverview->OnActivePortsChanged(0, key);
    }
}

void CBrokerDeviceSource::UpdatePorts(DeviceKey key, Known& known, const FleetDevice& device)
{
    // The highest port number sets the row count, so gaps keep their place: ports 1 and 4 give
    // four rows, with rows 1 and 2 left at their defaults. Resizing keeps the rows already there,
    // and new ones start as not told.
    const int nRows = device.ports.empty() ? 0 : device.ports.rbegin()->first;
    known.ports.resize(std::size_t(nRows), PortConfig{});
    known.toldPorts.resize(std::size_t(nRows));
    known.demon.resize(std::size_t(nRows), kUnknownDemon);
    known.counters.resize(std::size_t(nRows), kNotTold);
    for (const auto& [nPort, port] : device.ports) {
        const std::size_t nRow = std::size_t(nPort - 1);
        if (port.bHasSettings && !(port.settings == known.toldPorts[nRow])) {
            known.toldPorts[nRow] = port.settings;
            known.ports[nRow] = PortRecordOf(port.settings);
        }
        if (!port.bHasCounters || SameCounters(port.counters, known.counters[nRow]))
            continue;
        known.counters[nRow] = port.counters;
        const PortReport report = ReportOf(nPort, port);
        // Kept once the port window took it, as the local link keeps it: the
        // window compares each report with it to light its lamp and log a
        // change.
        if (known.windows.pPort && (known.windows.pPort->UpdatePortStatuses({&report, 1}) & PortBit(report.nPort)))
            known.demon[nRow] = report.demonStatus;
        // Sent whether or not a port window is open or took the report, so other listeners can
        // follow ports nobody has a window on.
        Q_EMIT m_notifier.PortReported(key, report);
    }
}

void CBrokerDeviceSource::Remove(const FleetDeviceKey& fleetKey)
{
    // An unknown device yields the default key, which m_devices does not hold, so the call ends at
    // the test below.
    const DeviceKey key = m_keys.take(fleetKey);
    const auto it = m_devices.find(key);
    if (it == m_devices.end())
        return;
    Known& known = it->second;
    ReleaseScope(known);
    if (m_pTree)
        m_pTree->RemoveDevice(key);
    if (IOverviewSink* pOverview = OverviewOf(known))
        pOverview->DeleteFirstItemWithMac(fleetKey.macText);
    Q_EMIT m_notifier.DeviceEventOccurred(EventOf(key, known, DeviceEventKind::Removed));
    // The window pointers are copied out because the erase destroys known, which the event above
    // still needed. The windows are told after it, so one that asks for the device from
    // OnDeviceGone finds it gone.
    IPortSink* pPort = known.windows.pPort;
    IScopeSink* pScope = known.windows.pScope;
    m_devices.erase(it);
    if (pPort)
        pPort->OnDeviceGone();
    if (pScope)
        pScope->OnDeviceGone();
}

void CBrokerDeviceSource::OnScopeRecords(const FleetPortKey& port, const QByteArray& records)
{
    Known* pKnown = Find(m_keys.value(port.device));
    // Records still arriving for a port that was stopped or swapped for another are dropped, so
    // they do not mix with those of the port now leased.
    if (!pKnown || !pKnown->windows.pScope || pKnown->nScopePort != port.nPort)
        return;
    // The records are complete: each head's length lies within them.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(records.constData());
    // Declared outside the loop because the step reads the length that the body has just decoded:
    // a record with 10 data bytes moves at by the head size plus 10.
    ScopeRecordHead head{};
    for (qsizetype at = 0; at + kScopeHeadSize <= records.size(); at += kScopeHeadSize + head.dataLength) {
        DecodeScopeHead(bytes + at, std::size_t(records.size() - at), head);
        pKnown->windows.pScope->AppendRecord(bytes + at, head.dataLength);
    }
}

void CBrokerDeviceSource::OnScopeRefused(const FleetPortKey& port, const QString& strReason)
{
    Known* pKnown = Find(m_keys.value(port.device));
    // A late refusal of a port already left must not clear the lease now held on another one.
    if (!pKnown || pKnown->nScopePort != port.nPort)
        return;
    // The fleet no longer holds the lease: nothing to release later.
    pKnown->nScopePort = 0;
    if (pKnown->windows.pScope)
        pKnown->windows.pScope->OnScopeRefused(strReason);
}
