// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the device lists and the group tree do for several selected devices
// at once: open their port windows, reset the counters of their ports, the
// web configurator and telnet shortcuts, and removing the lost ones. The
// devices are named by MAC text; each action looks for the device that has
// the MAC when it runs, since a prompt's nested loop may move a device.
// Commands that reach devices are reported ("Reset 16 ports of 3
// devices") and recorded per device as events.

#include "devlink/device_key.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class IDeviceSource;
class CPrompter;
class CProgramLauncher;

struct DeviceActionHost {
    IDeviceSource* pSource = nullptr;
    CProgramLauncher* pLauncher = nullptr;
    CPrompter* pPrompter = nullptr;
    std::function<void(DeviceKey key)> openPortWindow;
    // The status bar.
    std::function<void(const QString& strText)> report;
};

// Shortcuts opened at once without asking first.
inline constexpr int kShortcutsWithoutAsking = 5;

class CDeviceActions {
public:
    explicit CDeviceActions(DeviceActionHost host) : m_host(std::move(host)) {}

    // The identified device that has the MAC; invalid when none.
    DeviceKey KeyOf(const QByteArray& macText) const;
    // How many of the devices are connected, and how many are lost.
    int ConnectedCount(const QList<QByteArray>& macs) const;
    int LostCount(const QList<QByteArray>& macs) const;

    // Port windows of the connected devices.
    void OpenPortWindows(const QList<QByteArray>& macs);
    // Every port of each connected device; nPort 1-based or 0 for all its
    // ports. Asks once, naming how many; returns the ports reset.
    int ResetCounts(const QList<QByteArray>& macs, int nPort = 0);
    void OpenWebConfigurators(const QList<QByteArray>& macs);
    void OpenTelnets(const QList<QByteArray>& macs);
    // Whether the source can drop lost devices; without it RemoveLost does nothing.
    bool CanRemoveLost() const;
    // Drops the lost devices from the lists; returns how many.
    int RemoveLost(const QList<QByteArray>& macs);

private:
    QList<DeviceKey> ConnectedDevices(const QList<QByteArray>& macs) const;
    bool IsConnected(DeviceKey key) const;
    bool ConfirmShortcuts(int nCount, const char* szWhat);
    void OpenShortcuts(const QList<QByteArray>& macs, const char* szWhat,
                       void (*open)(CProgramLauncher&, CPrompter&, const QByteArray&));
    void Report(const QString& strText);

    DeviceActionHost m_host;
    // Answers to resets outlive these actions only as far as this token.
    std::shared_ptr<bool> m_pAlive = std::make_shared<bool>(true);
};
