// SPDX-License-Identifier: GPL-3.0-or-later
#include "console_fixture.h"

#include "fleet_file.h"
#include "support/event_wait.h"

#include <cstdio>
#include <cstring>

// Runs a real device link on a loopback port and a simulated fleet that connects to it, for tests
// of the two together. StartConsole must come first, because StartFleet reads the port the link
// got; WaitForIdentities then waits until the devices are known, after which SlotOf gives the slot
// to bind a window to. Devices are matched to slots by MAC address.
void CConsoleFixture::StartConsole(LinkTimings timings)
{
    m_pLink = std::make_unique<CDeviceLink>(m_prompter, m_preferences, timings);
    m_pLink->SetGroupTree(&m_tree);
    ASSERT_TRUE(m_pLink->Listen(0));
    m_pLink->StartSupervision();
}

// The port in options is overwritten with the listening one, so callers need not set it.
void CConsoleFixture::StartFleet(std::vector<SimDeviceConfig> configs, SimOptions options)
{
    options.wPort = m_pLink->GetListenResult().wPort;
    m_pFleet = std::make_unique<CSimFleet>(configs, options);
    // Configurations are read back from the fleet's devices, so later lookups use the identity
    // each device holds. This is done before Start.
    m_configs.clear();
    for (int i = 0; i < m_pFleet->Count(); ++i)
        m_configs.push_back(m_pFleet->Device(i).Config());
    m_pFleet->Start();
}

// Returns the first slot in use with the device's MAC, or -1. Slots not in use are passed over,
// whatever MAC they hold.
int CConsoleFixture::SlotOf(const SimDeviceConfig& device) const
{
    for (int i = 0; i < m_pLink->SlotCount(); ++i) {
        const CDeviceSocket& slot = m_pLink->Slot(i);
        if (slot.IsInUse() && std::memcmp(slot.Info().mac, device.info.mac, 6) == 0)
            return i;
    }
    return -1;
}

// Counts instead of stopping at the first match, so a device that occupies two slots shows up as
// 2.
int CConsoleFixture::InUseSlotsWithMac(const SimDeviceConfig& device) const
{
    int n = 0;
    for (int i = 0; i < m_pLink->SlotCount(); ++i) {
        const CDeviceSocket& slot = m_pLink->Slot(i);
        n += slot.IsInUse() && std::memcmp(slot.Info().mac, device.info.mac, 6) == 0 ? 1 : 0;
    }
    return n;
}

// All devices must have a slot at the same moment; one that was seen and then lost makes the check
// false again.
bool CConsoleFixture::WaitForIdentities(int timeoutMs)
{
    return WaitUntil(
        [this] {
            for (const SimDeviceConfig& device : m_configs) {
                if (SlotOf(device) < 0)
                    return false;
            }
            return true;
        },
        timeoutMs);
}

void CConsoleFixture::BindPortWindow(int nSlot)
{
    m_pLink->AttachPortWindow(nSlot, &m_portDoc, &m_port);
}

void CConsoleFixture::BindScopeWindow(int nSlot)
{
    m_pLink->AttachScopeWindow(nSlot, &m_scopeDoc, &m_scope);
}

// Picks the port status calls out of a log of recorded calls, in order.
// "port.UpdatePortStatus(2,1,10,20," gives port 2, status 1, 10 bytes sent and 20 received; a line
// that does not yield all four numbers is skipped.
std::vector<PortStatusCall> CConsoleFixture::StatusCalls(const std::vector<std::string>& calls)
{
    std::vector<PortStatusCall> out;
    for (const std::string& call : calls) {
        PortStatusCall c{};
        // %lu needs unsigned long, whose size depends on the platform, so the values are narrowed
        // to 32 bits afterwards.
        unsigned long tx = 0, rx = 0;
        if (std::sscanf(call.c_str(), "port.UpdatePortStatus(%d,%d,%lu,%lu,", &c.nPort, &c.demonStatus, &tx, &rx)
            == 4) {
            c.txBytes = std::uint32_t(tx);
            c.rxBytes = std::uint32_t(rx);
            out.push_back(c);
        }
    }
    return out;
}

// Two devices, one with four ports and one with a single port. The second gives no location, ip or
// start, so a test also meets a device with those left out.
std::vector<SimDeviceConfig> KnownFleet()
{
    const QByteArray text = "device\n"
                            "mac = 00-90-e8-10-20-01\n"
                            "name = Press line 1\n"
                            "group = Plant-A\n"
                            "location = Hall 3\n"
                            "ip = 10.1.0.5\n"
                            "start = 1700000000\n"
                            "port = Feeder, RS232, active, 10.200.1.1:4001, 115200, 8N1\n"
                            "port = Meter, RS485, telnet, 10.200.1.2:4002, 9600, 7E1\n"
                            "port = Spare, RS422, passive, 10.200.1.3:4003, 115200, 8N2\n"
                            "port = Scale, RS232, COM, 10.200.1.4:4004, 115200, 8O1\n"
                            "device\n"
                            "mac = 00-90-e8-10-20-02\n"
                            "name = Office gateway\n"
                            "group = Office\n"
                            "port = Console, RS232, TTY, 10.200.2.1:23, 115200, 8N1\n";
    std::vector<SimDeviceConfig> fleet;
    QString error;
    EXPECT_TRUE(ParseFleetText(text, 1700000000, fleet, error)) << error.toStdString();
    return fleet;
}

// A status every 20 ms keeps tests from waiting long; the other options stay at their defaults.
SimOptions FastOptions(quint16 port)
{
    SimOptions options;
    options.wPort = port;
    options.nStatusIntervalMs = 20;
    return options;
}
