// SPDX-License-Identifier: GPL-3.0-or-later
#include "collector_core.h"

#include "devlink/device_text.h"
#include "settings/access_setting.h"
#include "settings/settings_keys.h"

#include <QDateTime>
#include <QSet>

namespace {

// Keeps one port recorder per slot of the device link and binds it as the slot's port window, so
// port data that comes in over the link can be sampled later. The link reports devices through
// AddDevice and RemoveDevice, for which the constructor registers this object and the destructor
// takes it back. Listen starts a one-second timer that turns the slots' last receive ticks into
// wall-clock times in the recorders. Sample refreshes those times and lists the identified
// devices, one entry per MAC, with pointers into slots and recorders instead of copies.
constexpr int kActivityPeriodMs = 1000;

// Packs the MAC bytes into one integer, first byte highest, so 00-90-e8-00-00-01 becomes
// 0x0090e8000001. Sample uses it as a set key.
quint64 MacKey(const DeviceInfo& info)
{
    quint64 key = 0;
    for (std::uint8_t byte : info.mac)
        key = key << 8 | byte;
    return key;
}

} // namespace

bool CCollectorPreferences::AutoDelete() const
{
    return ReadSettingNumber(Setting::AutoDelete) != 0;
}

QString CCollectorPreferences::AcceptDevicesFrom() const
{
    return ReadAcceptDevicesFrom();
}

// The order of the members in the header matters: m_link is given m_prompter and m_preferences,
// and m_recorders takes its size from m_link. The vector must not be resized later, because the
// slots hold pointers to its elements.
CCollectorCore::CCollectorCore(MonitorMode monitor, LinkTimings timings, int nSlots, CRefusalLog::Write refusalLog,
                               QObject* parent)
    : QObject(parent),
      m_monitor(monitor),
      m_link(m_prompter, m_preferences, timings, nSlots),
      m_recorders(std::size_t(m_link.SlotCount())),
      m_refusals(std::move(refusalLog))
{
    m_link.SetGroupTree(this);
    connect(&m_link, &CDeviceLink::DeviceEventOccurred, this,
            [this](const DeviceEvent& event) { m_refusals.Note(event, QDateTime::currentMSecsSinceEpoch()); });
    for (int i = 0; i < m_link.SlotCount(); ++i)
        m_recorders[std::size_t(i)].SetCloseHandler([this, i] { UnbindRecorder(i); });
    m_activityTimer.setInterval(kActivityPeriodMs);
    connect(&m_activityTimer, &QTimer::timeout, this, &CCollectorCore::NoteActivity);
}

CCollectorCore::~CCollectorCore()
{
    m_link.SetGroupTree(nullptr);
    // Members are destroyed in reverse order, the recorders before the link, so the slots must let
    // go of their recorders here or the link would keep dangling pointers.
    for (int i = 0; i < m_link.SlotCount(); ++i)
        UnbindRecorder(i);
}

bool CCollectorCore::Listen(quint16 port)
{
    if (!m_link.Listen(port))
        return false;
    m_link.StartSupervision();
    m_activityTimer.start();
    return true;
}

void CCollectorCore::CloseAll()
{
    m_activityTimer.stop();
    m_link.CloseAllConnected();
}

void CCollectorCore::BindRecorder(int nSlot)
{
    CPortRecorder& recorder = m_recorders[std::size_t(nSlot)];
    recorder.SetIdentity(&m_link.Slot(nSlot).Info());
    m_link.AttachPortWindow(nSlot, &recorder, &recorder);
}

void CCollectorCore::UnbindRecorder(int nSlot)
{
    CPortRecorder& recorder = m_recorders[std::size_t(nSlot)];
    m_link.DetachPortWindow(&recorder);
    recorder.Reset();
}

// Runs after every identity a device sends, once the link has matched it
// with a lost device of the same MAC.
void CCollectorCore::AddDevice(DeviceKey key)
{
    const int nSlot = LocalSlotOf(key, m_link.SlotCount());
    if (nSlot < 0)
        return;
    CDeviceSocket& slot = m_link.Slot(nSlot);
    CPortRecorder& own = m_recorders[std::size_t(nSlot)];
    // Three cases. The slot has its own recorder: the identity was sent again and nothing is
    // rebound. It has another slot's, say that of slot 7 in slot 3: the contents move to recorder
    // 3. It has none: whatever an earlier device left in the recorder is wiped.
    IPortSink* bound = slot.PortFormView();
    if (bound != &own) {
        // A device that came back brings the recorder of its old slot.
        for (CPortRecorder& other : m_recorders) {
            if (bound == &other) {
                own.TakeOver(other);
                break;
            }
        }
        if (!bound)
            own.Reset();
        BindRecorder(nSlot);
    }
    own.NoteSeen(QDateTime::currentMSecsSinceEpoch());
    // The connection number is remembered, so an identity repeated on the same connection does not
    // send the command again, while a new connection does.
    if (m_monitor == MonitorMode::All && slot.IsConnected() && own.m_dwMonitoredConnection != slot.Connection()) {
        own.m_dwMonitoredConnection = slot.Connection();
        m_link.SendCommand(CMD_MONITOR_START, kAllPorts, nSlot);
    }
}

void CCollectorCore::RemoveDevice(DeviceKey key)
{
    const int nSlot = LocalSlotOf(key, m_link.SlotCount());
    if (nSlot < 0)
        return;
    // The MAC is read from the slot, so the slot must still hold the identity when the link calls
    // this.
    Q_EMIT DeviceRemoved(MacText(m_link.Slot(nSlot).Info()));
}

int CCollectorCore::RestoreLostDevice(const DeviceInfo& info, qint64 lastSeenMs, std::uint32_t dwLostForMs)
{
    const int nSlot = m_link.KeepLostDevice(info, dwLostForMs);
    if (nSlot < 0)
        return -1;
    // Bound by the link's AddDevice, which took it for seen now.
    CPortRecorder& recorder = m_recorders[std::size_t(nSlot)];
    recorder.Reset();
    recorder.NoteSeen(lastSeenMs);
    return nSlot;
}

qint64 CCollectorCore::LastSeenMs(int nSlot)
{
    if (!m_link.IsSlotIndex(nSlot))
        return 0;
    // The timer may be up to a second behind, so this slot is brought up to date before the
    // answer.
    NoteSlotActivity(nSlot, GetTickCount(), QDateTime::currentMSecsSinceEpoch());
    return m_recorders[std::size_t(nSlot)].LastSeenMs();
}

void CCollectorCore::ResetPortCounts(int nSlot, int nPort)
{
    if (!m_link.IsSlotIndex(nSlot))
        return;
    CPortRecorder& recorder = m_recorders[std::size_t(nSlot)];
    // The recorder learns of the reset before the command goes out, so it does not take the
    // falling counts for a wrap. If it is not bound to the slot, only the command is sent.
    if (m_link.Slot(nSlot).PortFormView() == &recorder)
        recorder.NoteResetCount(nPort);
    m_link.SendCommand(CMD_RESET_COUNT, nPort, nSlot);
}

void CCollectorCore::NoteActivity()
{
    const std::uint32_t tick = GetTickCount();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < m_link.SlotCount(); ++i)
        NoteSlotActivity(i, tick, now);
}

void CCollectorCore::NoteSlotActivity(int nSlot, std::uint32_t tick, qint64 nowMs)
{
    const CDeviceSocket& slot = m_link.Slot(nSlot);
    // The age is an unsigned 32-bit difference, which stays right when the tick count wraps:
    // 0x00000010 minus 0xFFFFFFF0 gives 32 ms. A tick of 0 means no data yet and leaves the time
    // as it was.
    if (slot.IsInUse() && slot.IsIdentified() && slot.LastRecvTick() != 0)
        m_recorders[std::size_t(nSlot)].NoteSeen(nowMs - qint64(std::uint32_t(tick - slot.LastRecvTick())));
}

void CCollectorCore::Sample(FleetSample& out)
{
    NoteActivity();
    out.nSlots = m_link.SlotCount();
    out.refused = m_refusals.Counts();
    out.nSlotsInUse = m_link.UsedSlotCount();
    out.nConnected = 0;
    out.devices.clear();
    // A device whose identity is being matched may hold two slots for a
    // moment; the connected one is shown.
    QSet<quint64> seen;
    for (const bool connected : {true, false}) {
        for (int i = 0; i < m_link.SlotCount(); ++i) {
            const CDeviceSocket& slot = m_link.Slot(i);
            if (!slot.IsInUse() || !slot.IsIdentified() || bool(slot.IsConnected()) != connected)
                continue;
            // Counted before the duplicate check, so nConnected is a number of slots and can
            // exceed the connected devices listed.
            if (connected)
                ++out.nConnected;
            const quint64 key = MacKey(slot.Info());
            if (seen.contains(key))
                continue;
            seen.insert(key);
            const CPortRecorder& recorder = m_recorders[std::size_t(i)];
            // A recorder that is not the slot's port window does not follow this device's ports,
            // so they are given as null.
            const bool bound = slot.PortFormView() == &recorder;
            out.devices.push_back(
                {&slot.Info(), connected, recorder.LastSeenMs(), bound ? recorder.Ports() : nullptr, i});
        }
    }
}
