// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording_sinks.h"

#include "devlink/wire.h"

#include <algorithm>

namespace {
// Turns calls on the window sinks into text lines in one shared log and keeps just enough state
// for the code under test to read back. Device keys are logged as slot numbers, one less than the
// key. Where a test sets a callback, it runs after the call's own line is logged, so anything it
// triggers appears later in the log.
std::string Num(long long v)
{
    return std::to_string(v);
}
// The local link's slot the key stands for, as the calls are logged.
std::string SlotNum(DeviceKey key)
{
    // Key 1 is logged as 0 and an invalid key as -1.
    return Num(key.IsValid() ? (long long)(key.nValue) - 1 : -1);
}
} // namespace

void CRecordingDocument::CloseDocument()
{
    m_log.Add(m_name + ".Close");
    m_bClosed = true;
    // Last, so that the callback already finds m_bClosed set.
    if (m_onClose)
        m_onClose();
}

void CRecordingOverview::InsertDevice(bool bAppend, DeviceKey key)
{
    // Only logged: m_items does not grow here, so a test that needs rows, or an ItemCount above 0,
    // fills the list itself.
    m_log.Add("overview.InsertDevice(" + std::string(bAppend ? "true" : "false") + "," + SlotNum(key) + ")");
}

void CRecordingOverview::OnActivePortsChanged(int nColumn, DeviceKey key)
{
    m_log.Add("overview.ActivePortsChanged(" + Num(nColumn) + "," + SlotNum(key) + ")");
}

void CRecordingOverview::DeleteFirstItemWithMac(const QByteArray& macText)
{
    m_log.Add("overview.DeleteFirstItemWithMac(" + macText.toStdString() + ")");
    // Removes one row at most; further rows with the same address stay, unlike SetImageForMac,
    // which changes all that match.
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Item& item) { return item.mac == macText; });
    if (it != m_items.end())
        m_items.erase(it);
}

void CRecordingOverview::SetImageForMac(const QByteArray& macText, int nImage)
{
    m_log.Add("overview.SetImageForMac(" + macText.toStdString() + "," + Num(nImage) + ")");
    for (Item& item : m_items) {
        if (item.mac == macText)
            item.nImage = nImage;
    }
}

PortMask CRecordingPort::UpdatePortStatuses(std::span<const PortReport> reports)
{
    PortMask taken = 0;
    for (const PortReport& report : reports) {
        const PortTotals& c = report.counters;
        using std::to_string;
        m_log.Add("port.UpdatePortStatus(" + Num(report.nPort) + "," + Num(report.demonStatus) + ","
                  + to_string(c.txBytes) + "," + to_string(c.rxBytes) + "," + to_string(c.rxParity) + ","
                  + to_string(c.rxFraming) + "," + to_string(c.rxOverrun) + ")");
        // With m_nShownPorts at 8, a report for port 9 is logged but its bit is left out of the
        // result, which tells the caller that the window did not take it.
        if (report.nPort <= m_nShownPorts)
            taken |= PortBit(report.nPort);
    }
    // A second loop, so the whole batch is logged and the mask settled before a callback can run a
    // nested event loop or change m_nShownPorts.
    if (m_onStatus) {
        for (const PortReport& report : reports)
            m_onStatus(report.nPort);
    }
    return taken;
}

void CRecordingPort::SetDevice(DeviceKey key)
{
    m_nSlot = key.IsValid() ? int(key.nValue) - 1 : -1;
    m_log.Add("port.SetDevice(" + SlotNum(key) + ")");
}

void CRecordingPort::OnDeviceGone()
{
    m_nSlot = -1;
    m_log.Add("port.OnDeviceGone");
}

void CRecordingPort::RefillPorts()
{
    m_log.Add("port.RefillPorts");
}

void CRecordingPort::SetAllPortImages(int nImage)
{
    m_log.Add("port.SetAllPortImages(" + Num(nImage) + ")");
}

void CRecordingPort::AppendLogText(const QByteArray& text)
{
    // The log line leaves the text out; it gathers in m_baLogText, where a test can compare it
    // however it was split over calls.
    m_baLogText += text;
    m_log.Add("port.AppendLogText");
}

void CRecordingPort::WriteLogConfig()
{
    m_log.Add("port.WriteLogConfig");
}

void CRecordingScope::AppendRecord(const std::uint8_t* record, int nDataLength)
{
    // The record must hold kScopeHeadSize bytes of head followed by nDataLength bytes of data. The
    // data is copied into the QByteArray, so the caller may reuse its buffer afterwards.
    ScopeRecordHead head;
    DecodeScopeHead(record, kScopeHeadSize, head);
    m_records.push_back({head.direction, head.speedCode, head.timeStamp,
                         QByteArray(reinterpret_cast<const char*>(record + kScopeHeadSize), nDataLength), nDataLength});
    m_log.Add("scope.AppendRecord(" + Num(head.direction) + "," + Num(nDataLength) + ")");
}

void CRecordingScope::Start()
{
    m_bRunning = true;
    m_log.Add("scope.Start");
}

void CRecordingScope::Stop()
{
    m_bRunning = false;
    m_log.Add("scope.Stop");
}

void CRecordingScope::SetDevice(DeviceKey key)
{
    m_nSlot = key.IsValid() ? int(key.nValue) - 1 : -1;
    m_log.Add("scope.SetDevice(" + SlotNum(key) + ")");
}

void CRecordingScope::OnDeviceGone()
{
    // Clears the running flag without a "scope.Stop" line, so the log tells a lost device from a
    // stop that was asked for.
    m_nSlot = -1;
    m_bRunning = false;
    m_log.Add("scope.OnDeviceGone");
}

void CRecordingScope::OnScopeRefused(const QString& strReason)
{
    // The slot is kept: a refusal ends the run, but the window still belongs to its device.
    m_bRunning = false;
    m_log.Add("scope.OnScopeRefused(" + strReason.toStdString() + ")");
}

void CRecordingTree::AddDevice(DeviceKey key)
{
    m_log.Add("tree.AddDevice(" + SlotNum(key) + ")");
}

void CRecordingTree::RemoveDevice(DeviceKey key)
{
    m_log.Add("tree.RemoveDevice(" + SlotNum(key) + ")");
}

void CRecordingTree::MarkDisconnected(DeviceKey key)
{
    m_log.Add("tree.MarkDisconnected(" + SlotNum(key) + ")");
}

void CRecordingTree::DeleteDeviceNode(DeviceKey key)
{
    m_log.Add("tree.DeleteDeviceNode(" + SlotNum(key) + ")");
}
