// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/device_actions.h"

#include "devlink/device_link.h"
#include "devlink/device_text.h"
#include "overview/shortcut_launch.h"
#include "platform/core/prompter.h"

namespace {

QString Counted(int n, const char* szOne, const char* szMany)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? szOne : szMany));
}

} // namespace

int CDeviceActions::SlotOf(const QByteArray& macText) const
{
    for (int i = 0; i < m_host.pLink->SlotCount(); ++i) {
        const CDeviceSocket& slot = m_host.pLink->Slot(i);
        if (slot.IsInUse() && slot.m_bIdentified && MacText(slot.m_info) == macText)
            return i;
    }
    return -1;
}

QList<int> CDeviceActions::ConnectedSlots(const QList<QByteArray>& macs) const
{
    QList<int> slots;
    for (const QByteArray& mac : macs) {
        const int nSlot = SlotOf(mac);
        if (nSlot >= 0 && m_host.pLink->Slot(nSlot).m_bConnected && !slots.contains(nSlot))
            slots << nSlot;
    }
    return slots;
}

int CDeviceActions::ConnectedCount(const QList<QByteArray>& macs) const
{
    return int(ConnectedSlots(macs).size());
}

int CDeviceActions::LostCount(const QList<QByteArray>& macs) const
{
    int n = 0;
    for (const QByteArray& mac : macs) {
        const int nSlot = SlotOf(mac);
        n += nSlot >= 0 && !m_host.pLink->Slot(nSlot).m_bConnected ? 1 : 0;
    }
    return n;
}

void CDeviceActions::Report(const QString& strText)
{
    if (m_host.report)
        m_host.report(strText);
}

void CDeviceActions::OpenPortWindows(const QList<QByteArray>& macs)
{
    if (!m_host.openPortWindow)
        return;
    // Opening a window may run a nested loop: each device's slot is looked
    // up again when its turn comes.
    for (const QByteArray& mac : macs) {
        const int nSlot = SlotOf(mac);
        if (nSlot >= 0 && m_host.pLink->Slot(nSlot).m_bConnected)
            m_host.openPortWindow(nSlot);
    }
}

int CDeviceActions::ResetCounts(const QList<QByteArray>& macs, int nPort)
{
    const auto portsOf = [&](int nSlot) {
        const int nCount = m_host.pLink->Slot(nSlot).m_info.portCount;
        return nPort == 0 ? nCount : (nPort <= nCount ? 1 : 0);
    };
    int nPorts = 0;
    const QList<int> before = ConnectedSlots(macs);
    for (int nSlot : before)
        nPorts += portsOf(nSlot);
    if (nPorts == 0) {
        Report(QStringLiteral("No connected device to reset."));
        return 0;
    }
    const QString what = Counted(nPorts, "port", "ports") + QStringLiteral(" of ")
                         + Counted(int(before.size()), "device", "devices");
    if (!m_host.pPrompter->AskYesNo(QStringLiteral("Reset the data counts of %1?").arg(what)))
        return 0;
    // Devices may have come or gone while the question was open.
    int nDone = 0;
    const QList<int> now = ConnectedSlots(macs);
    for (int nSlot : now) {
        const int nCount = portsOf(nSlot);
        for (int k = 0; k < nCount; ++k)
            m_host.pLink->SendCommand(CMD_RESET_COUNT, nPort == 0 ? k + 1 : nPort, nSlot);
        m_host.pLink->AnnounceCommand(nSlot, QStringLiteral("Reset Count: ") + Counted(nCount, "port", "ports"));
        nDone += nCount;
    }
    Report(QStringLiteral("Reset %1 of %2").arg(Counted(nDone, "port", "ports"), Counted(int(now.size()), "device", "devices")));
    return nDone;
}

int CDeviceActions::ResetPorts(int nSlot, const QList<int>& ports)
{
    if (nSlot < 0 || nSlot >= m_host.pLink->SlotCount() || !m_host.pLink->Slot(nSlot).m_bConnected || ports.isEmpty())
        return 0;
    const int nCount = m_host.pLink->Slot(nSlot).m_info.portCount;
    QList<int> valid;
    for (int nPort : ports) {
        if (nPort >= 1 && nPort <= nCount && !valid.contains(nPort))
            valid << nPort;
    }
    for (int nPort : valid)
        m_host.pLink->SendCommand(CMD_RESET_COUNT, nPort, nSlot);
    if (valid.isEmpty())
        return 0;
    m_host.pLink->AnnounceCommand(nSlot, QStringLiteral("Reset Count: ") + Counted(int(valid.size()), "port", "ports"));
    Report(QStringLiteral("Reset %1 of 1 device").arg(Counted(int(valid.size()), "port", "ports")));
    return int(valid.size());
}

bool CDeviceActions::ConfirmShortcuts(int nCount, const char* szWhat)
{
    return nCount <= kShortcutsWithoutAsking
           || m_host.pPrompter->AskYesNo(QStringLiteral("Open %1 %2?").arg(nCount).arg(QLatin1String(szWhat)));
}

void CDeviceActions::OpenShortcuts(const QList<QByteArray>& macs, const char* szWhat,
                                   void (*open)(CProgramLauncher&, CPrompter&, const QByteArray&))
{
    if (!ConfirmShortcuts(int(ConnectedSlots(macs).size()), szWhat))
        return;
    // A failed start shows a message box: each device is looked up again.
    for (const QByteArray& mac : macs) {
        if (const int nSlot = SlotOf(mac); nSlot >= 0 && m_host.pLink->Slot(nSlot).m_bConnected)
            open(*m_host.pLauncher, *m_host.pPrompter, IpText(m_host.pLink->Slot(nSlot).m_info.ip));
    }
}

void CDeviceActions::OpenWebConfigurators(const QList<QByteArray>& macs)
{
    OpenShortcuts(macs, "web configurators", OpenWebConfigurator);
}

void CDeviceActions::OpenTelnets(const QList<QByteArray>& macs)
{
    OpenShortcuts(macs, "telnet terminals", OpenTelnet);
}

int CDeviceActions::RemoveLost(const QList<QByteArray>& macs)
{
    int n = 0;
    for (const QByteArray& mac : macs) {
        const int nSlot = SlotOf(mac);
        if (nSlot >= 0 && m_host.pLink->RemoveLostDevice(nSlot))
            ++n;
    }
    Report(QStringLiteral("Removed %1").arg(Counted(n, "lost device", "lost devices")));
    return n;
}
