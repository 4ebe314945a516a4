// SPDX-License-Identifier: GPL-3.0-or-later
#include "overview/device_actions.h"

#include "devlink/device_source.h"
#include "devlink/device_text.h"
#include "overview/shortcut_launch.h"
#include "platform/core/prompter.h"

namespace {

// Turns lists of MAC texts into actions on the devices that have those MACs right now. Keys are
// looked up through the source when they are needed and are not kept in the object, so a selection
// stays usable while devices come, go or move. Actions that ask the user first resolve the list
// again after the answer, because the question may stay open for long. The outcome of resets and
// removals goes to Report as text.
QString Counted(int n, const char* szOne, const char* szMany)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? szOne : szMany));
}

} // namespace

DeviceKey CDeviceActions::KeyOf(const QByteArray& macText) const
{
    return m_host.pSource->FindByMac(macText);
}

bool CDeviceActions::IsConnected(DeviceKey key) const
{
    // An empty answer from the source counts as not connected, so callers pass the result of KeyOf
    // without testing it first.
    const std::optional<SourceDevice> device = m_host.pSource->Device(key);
    return device && device->IsConnected();
}

QList<DeviceKey> CDeviceActions::ConnectedDevices(const QList<QByteArray>& macs) const
{
    QList<DeviceKey> keys;
    for (const QByteArray& mac : macs) {
        const DeviceKey key = KeyOf(mac);
        // The same MAC may be listed twice; the contains test keeps its device from being counted
        // or reset twice.
        if (IsConnected(key) && !keys.contains(key))
            keys << key;
    }
    return keys;
}

int CDeviceActions::ConnectedCount(const QList<QByteArray>& macs) const
{
    return int(ConnectedDevices(macs).size());
}

int CDeviceActions::LostCount(const QList<QByteArray>& macs) const
{
    int n = 0;
    for (const QByteArray& mac : macs) {
        const DeviceKey key = KeyOf(mac);
        // Lost means that the MAC still leads to a valid key but the device is not connected. A
        // MAC that no device has counts neither here nor as connected.
        n += key.IsValid() && !IsConnected(key) ? 1 : 0;
    }
    return n;
}

void CDeviceActions::Report(const QString& strText)
{
    // The callback is optional, and calling an empty std::function would throw.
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
        if (const DeviceKey key = KeyOf(mac); IsConnected(key))
            m_host.openPortWindow(key);
    }
}

int CDeviceActions::ResetCounts(const QList<QByteArray>& macs, int nPort)
{
    // How many ports of one device the reset reaches. With nPort 12, a device of 24 ports gives 1
    // and a device of 8 ports gives 0; with nPort 0 they give 24 and 8.
    const auto portsOf = [&](DeviceKey key) {
        const DeviceInfo* pInfo = m_host.pSource->InfoOf(key);
        const int nCount = pInfo ? pInfo->portCount : 0;
        return nPort == 0 ? nCount : (nPort <= nCount ? 1 : 0);
    };
    int nPorts = 0;
    const QList<DeviceKey> before = ConnectedDevices(macs);
    for (DeviceKey key : before)
        nPorts += portsOf(key);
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
    const QList<DeviceKey> now = ConnectedDevices(macs);
    // An answer may arrive after this object is gone. The callback holds only a weak copy of the
    // token, so it can tell that before it touches m_host.
    const std::weak_ptr<bool> alive = m_pAlive;
    const auto refused = [this, alive](const ResetResult& result) {
        if (result.bDone || alive.expired())
            return;
        // In a notice too: the refusals of many ports gather in one box.
        const QString text = QStringLiteral("Reset Count refused: ") + result.strRefusal;
        Report(text);
        m_host.pPrompter->ShowNotice(text);
    };
    for (DeviceKey key : now) {
        const int nCount = portsOf(key);
        // Ports are numbered from 1: with nPort 0 and 8 ports, k runs from 0 to 7 and ports 1 to 8
        // are reset. With a given port nCount is at most 1, so that port is reset once or not at
        // all.
        for (int k = 0; k < nCount; ++k)
            m_host.pSource->ResetCount(key, nPort == 0 ? k + 1 : nPort, refused);
        m_host.pSource->AnnounceCommand(key, QStringLiteral("Reset Count: ") + Counted(nCount, "port", "ports"));
        nDone += nCount;
    }
    Report(QStringLiteral("Reset %1 of %2")
               .arg(Counted(nDone, "port", "ports"), Counted(int(now.size()), "device", "devices")));
    return nDone;
}

bool CDeviceActions::ConfirmShortcuts(int nCount, const char* szWhat)
{
    // Five open without a question, six ask. The prompter is not used for the smaller counts.
    return nCount <= kShortcutsWithoutAsking
           || m_host.pPrompter->AskYesNo(QStringLiteral("Open %1 %2?").arg(nCount).arg(QLatin1String(szWhat)));
}

void CDeviceActions::OpenShortcuts(const QList<QByteArray>& macs, const char* szWhat,
                                   void (*open)(CProgramLauncher&, CPrompter&, const QByteArray&))
{
    if (!ConfirmShortcuts(int(ConnectedDevices(macs).size()), szWhat))
        return;
    // A failed start shows a message box: each device is looked up again.
    for (const QByteArray& mac : macs) {
        const DeviceKey key = KeyOf(mac);
        // The address comes from pInfo, so it must not be null. A device lost during the question
        // or during an earlier message box is passed over.
        if (const DeviceInfo* pInfo = m_host.pSource->InfoOf(key); pInfo && IsConnected(key))
            open(*m_host.pLauncher, *m_host.pPrompter, IpText(pInfo->ip));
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

bool CDeviceActions::CanRemoveLost() const
{
    return m_host.pSource->Offers(SourceCapability::RemoveLost);
}

int CDeviceActions::RemoveLost(const QList<QByteArray>& macs)
{
    if (!CanRemoveLost())
        return 0;
    int n = 0;
    for (const QByteArray& mac : macs) {
        // The key is tested first, so a MAC that no device has does not reach the source. Only
        // removals the source confirms are counted.
        if (const DeviceKey key = KeyOf(mac); key.IsValid() && m_host.pSource->RemoveLostDevice(key))
            ++n;
    }
    Report(QStringLiteral("Removed %1").arg(Counted(n, "lost device", "lost devices")));
    return n;
}
