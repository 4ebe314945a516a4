// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fake_device_source.h"

#include "devlink/device_text.h"

#include <QTimer>
#include <cstring>
#include <string>

// Keeps a fleet of devices in a map under rising keys and acts as a live source for the windows
// attached to it. Add and SetCollectorState change the stored entry first and then tell the tree
// and the listeners, so whoever is told can read back the new state. ReportPort asks the port
// window first, since its answer decides what is stored. The lookups read the same map, while
// operations such as a reset change no device and only leave a line in m_calls.
DeviceKey CFakeDeviceSource::Add(const DeviceInfo& info, const QString& strCollector, SourceDeviceState state)
{
    const DeviceKey key{m_nNextKey++};
    Entry& device = m_devices[key.nValue];
    device.shown.key = key;
    device.shown.info = info;
    device.shown.state = state;
    device.shown.bIdentified = device.shown.bAnnounced = true;
    device.shown.strCollector = strCollector;
    // 0xFF marks a port whose status has not been taken yet; PortDemonStatus gives the same value
    // for an unknown device or row.
    std::memset(device.portStatus, 0xFF, sizeof device.portStatus);
    for (int k = 0; k < kMaxPorts; ++k)
        std::snprintf(device.ports[k].name, sizeof device.ports[k].name, "Port-%d", k + 1);
    if (m_pTree) {
        m_pTree->AddDevice(key);
        if (state != SourceDeviceState::Connected)
            m_pTree->MarkDisconnected(key);
    }
    Tell(DeviceEventKind::Connected, device);
    return key;
}

void CFakeDeviceSource::SetCollectorState(const QString& strCollector, SourceDeviceState state)
{
    // The old state is not compared, so a second call with the same arguments marks and tells the
    // collector's devices again.
    for (auto& [nKey, device] : m_devices) {
        if (device.shown.strCollector != strCollector)
            continue;
        device.shown.state = state;
        if (m_pTree)
            m_pTree->MarkDisconnected(device.shown.key);
        if (device.windows.pOverview)
            device.windows.pOverview->SetImageForMac(MacText(device.shown.info), 1);
        Tell(DeviceEventKind::Lost, device);
    }
}

void CFakeDeviceSource::ReportPort(DeviceKey key, const PortReport& report)
{
    Entry* pDevice = Find(key);
    if (!pDevice)
        return;
    // The status is kept only if a port window is attached and its returned mask has this port's
    // bit. Ports count from 1 and rows from 0: port 3 lands in portStatus[2], which
    // PortDemonStatus reads as row 2. The signal below goes out either way.
    if (pDevice->windows.pPort && (pDevice->windows.pPort->UpdatePortStatuses({&report, 1}) & PortBit(report.nPort)))
        pDevice->portStatus[report.nPort - 1] = report.demonStatus;
    Q_EMIT m_notifier.PortReported(key, report);
}

void CFakeDeviceSource::Tell(DeviceEventKind kind, const Entry& device)
{
    // The event carries its own copy of the texts, so a listener needs no lookup to show it.
    DeviceEvent event;
    event.kind = kind;
    event.time = QDateTime::currentDateTime();
    event.key = device.shown.key;
    event.strCollector = device.shown.strCollector;
    event.mac = MacText(device.shown.info);
    event.name = FieldBytes(device.shown.info.name, kNameWidth);
    event.group = FieldBytes(device.shown.info.group, kNameWidth);
    event.ip = IpText(device.shown.info.ip);
    Q_EMIT m_notifier.DeviceEventOccurred(event);
}

CFakeDeviceSource::Entry* CFakeDeviceSource::Find(DeviceKey key)
{
    const auto it = m_devices.find(key.nValue);
    return it == m_devices.end() ? nullptr : &it->second;
}

const CFakeDeviceSource::Entry* CFakeDeviceSource::Find(DeviceKey key) const
{
    const auto it = m_devices.find(key.nValue);
    return it == m_devices.end() ? nullptr : &it->second;
}

// The map is sorted by key and keys only rise, so this is also the order in which the devices were
// added.
std::vector<DeviceKey> CFakeDeviceSource::Devices() const
{
    std::vector<DeviceKey> keys;
    for (const auto& [nKey, device] : m_devices)
        keys.push_back(DeviceKey{nKey});
    return keys;
}

std::optional<SourceDevice> CFakeDeviceSource::Device(DeviceKey key) const
{
    const Entry* pDevice = Find(key);
    return pDevice ? std::optional<SourceDevice>(pDevice->shown) : std::nullopt;
}

// Points into the map entry, which stays at its address when more devices are added.
const DeviceInfo* CFakeDeviceSource::InfoOf(DeviceKey key) const
{
    const Entry* pDevice = Find(key);
    return pDevice ? &pDevice->shown.info : nullptr;
}

// Compares with the text MacText makes, so the argument must have that form. Of two devices with
// one address, the one added first is found; no match gives a default key.
DeviceKey CFakeDeviceSource::FindByMac(const QByteArray& macText) const
{
    for (const auto& [nKey, device] : m_devices) {
        if (MacText(device.shown.info) == macText)
            return DeviceKey{nKey};
    }
    return {};
}

const PortConfig* CFakeDeviceSource::PortConfigOf(DeviceKey key, int nRow) const
{
    const Entry* pDevice = Find(key);
    return pDevice && nRow >= 0 && nRow < kMaxPorts ? &pDevice->ports[nRow] : nullptr;
}

std::uint8_t CFakeDeviceSource::PortDemonStatus(DeviceKey key, int nRow) const
{
    const Entry* pDevice = Find(key);
    return pDevice && nRow >= 0 && nRow < kMaxPorts ? pDevice->portStatus[nRow] : std::uint8_t(0xFF);
}

const DeviceWindows* CFakeDeviceSource::WindowsOf(DeviceKey key) const
{
    const Entry* pDevice = Find(key);
    return pDevice ? &pDevice->windows : nullptr;
}

// Key 1000 and port 2 with "reset" give "reset 1000 2".
void CFakeDeviceSource::Record(const char* szWhat, DeviceKey key, int nPort)
{
    m_calls.push_back(std::string(szWhat) + ' ' + std::to_string(key.nValue) + ' ' + std::to_string(nPort));
}

void CFakeDeviceSource::StartMonitor(DeviceKey key)
{
    // A monitor concerns no single port; the line ends in 255.
    Record("monitor", key, 0xFF);
}

void CFakeDeviceSource::StartScope(DeviceKey key, int nPort)
{
    Record("scope", key, nPort);
}

void CFakeDeviceSource::Stop(DeviceKey key, int nPort)
{
    Record("stop", key, nPort);
}

void CFakeDeviceSource::ResetCount(DeviceKey key, int nPort, ResetDone done)
{
    Record("reset", key, nPort);
    // The answer is copied now, so a later change of m_resetAnswer does not reach this reset. The
    // callback runs from the event loop, not inside this call, and is dropped if the notifier is
    // destroyed first.
    if (done)
        QTimer::singleShot(0, &m_notifier, [done = std::move(done), answer = m_resetAnswer] { done(answer); });
}

void CFakeDeviceSource::AnnounceCommand(DeviceKey key, const QString&)
{
    Record("command", key, 0);
}
